// ReplyReader: how the root object reads server replies. A member's value is read through its
// text: integers are that text parsed as a 32-bit integer, texts are it as it stands, nested
// objects and lists are that text parsed again (so the server may send them as JSON or as
// JSON texts). Every read that cannot be done (a missing member, a null where a value is
// needed, text that is not a number, text that is not JSON of the right shape) throws
// ReplyError, which ends the reply handler that made it without a popup or a callback.
// Stateless; every function is static.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/JsonManager.h"
#include "framework/OrderedDict.h"

namespace pq {

using JsonDict = OrderedDict<std::string, JsonValue>;

class ReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ReplyReader {
 public:
  // The object in `text`; empty for an empty text or JSON null (the reply "is missing").
  static std::optional<JsonDict> Object(const std::string& text);
  // True when the text holds no object, or an object without members.
  static bool IsMissingOrEmpty(const std::optional<JsonDict>& dict) { return !dict || dict->empty(); }

  static bool Has(const JsonDict& dict, const char* name) { return dict.Contains(name); }
  // Present and not JSON null.
  static bool HasValue(const JsonDict& dict, const char* name);
  static const JsonValue& Member(const JsonDict& dict, const char* name);

  static std::int32_t Int(const JsonDict& dict, const char* name);
  // The member's text; a JSON null is refused.
  static std::string Text(const JsonDict& dict, const char* name);
  // A JSON boolean.
  static bool Bool(const JsonDict& dict, const char* name);
  // "true" or "false" in any letter case (a JSON boolean reads the same).
  static bool BoolText(const JsonDict& dict, const char* name);
  // The member's text parsed again as an object; a null member or an empty text is refused.
  static JsonDict Obj(const JsonDict& dict, const char* name);
  // The same, empty when the member holds null or an empty text.
  static std::optional<JsonDict> ObjOrNull(const JsonDict& dict, const char* name);
  // The member's text parsed again as a list; empty when it holds null or an empty text.
  static std::optional<std::vector<JsonValue>> ListOrNull(const JsonDict& dict, const char* name);
  // The same list converted element by element through the record's from_json.
  template <class T>
  static std::optional<std::vector<T>> RecordsOrNull(const JsonDict& dict, const char* name);
  // A record filled from the object in the member's text by field name; empty for null.
  template <class T>
  static std::optional<T> RecordOrNull(const JsonDict& dict, const char* name);

  // A 32-bit integer in decimal: white space around it, an optional sign, digits only.
  static std::optional<std::int32_t> ParseInt(std::string_view text);
  static std::int32_t IntOf(const std::string& text, const char* what);
  static std::optional<bool> ParseBool(std::string_view text);

  // For the from_json of records filled by field name: a missing or null member keeps the
  // default; integers may come as numbers or as texts of digits.
  static void FieldInt(const Json& j, const char* name, std::int32_t& out);
  static void FieldText(const Json& j, const char* name, std::string& out);
  static void FieldText(const Json& j, const char* name, std::optional<std::string>& out);
  static void FieldBool(const Json& j, const char* name, bool& out);
};

template <class T>
std::optional<std::vector<T>> ReplyReader::RecordsOrNull(const JsonDict& dict, const char* name) {
  auto list = ListOrNull(dict, name);
  if (!list) return std::nullopt;
  std::vector<T> out;
  out.reserve(list->size());
  try {
    for (const JsonValue& element : *list) {
      if (element.IsNull()) throw ReplyError(std::string("a null element in \"") + name + "\"");
      // An element may itself be a JSON text of an object.
      Json j = element.json().is_string() ? JsonManager::Parse(element.ToString()) : element.json();
      if (!j.is_object()) throw ReplyError(std::string("an element of \"") + name + "\" is not an object");
      out.push_back(j.get<T>());
    }
  } catch (const ReplyError&) {
    throw;
  } catch (const std::exception& e) {
    throw ReplyError(std::string("\"") + name + "\": " + e.what());
  }
  return out;
}

template <class T>
std::optional<T> ReplyReader::RecordOrNull(const JsonDict& dict, const char* name) {
  auto obj = ObjOrNull(dict, name);
  if (!obj) return std::nullopt;
  try {
    return Json(*obj).get<T>();
  } catch (const ReplyError&) {
    throw;
  } catch (const std::exception& e) {
    throw ReplyError(std::string("\"") + name + "\": " + e.what());
  }
}

}  // namespace pq

// ReplyReader: how the root object reads server replies. A member's value is read through its
// text: integers are that text parsed as a 32-bit integer, texts are it as it stands, nested
// objects and lists are that text parsed again (so the server may send them as JSON or as
// JSON texts). Every read that cannot be done (a missing member, a null where a value is
// needed, text that is not a number, text that is not JSON of the right shape) throws
// ReplyError, which ends the reply handler that made it without a popup or a callback.
// Members are named by the protocol's member constants (protocol/Replies.h, Endpoints.h);
// Read<M> reads one as the type its table gives it. Stateless; every function is static.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/JsonManager.h"
#include "framework/OrderedDict.h"
#include "protocol/Member.h"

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

  static bool Has(const JsonDict& dict, std::string_view name) { return dict.Contains(std::string(name)); }
  // Present and not JSON null.
  static bool HasValue(const JsonDict& dict, std::string_view name);
  static const JsonValue& Member(const JsonDict& dict, std::string_view name);

  static std::int32_t Int(const JsonDict& dict, std::string_view name);
  // The member's text; a JSON null is refused.
  static std::string Text(const JsonDict& dict, std::string_view name);
  // A JSON boolean.
  static bool Bool(const JsonDict& dict, std::string_view name);
  // "true" or "false" in any letter case (a JSON boolean reads the same).
  static bool BoolText(const JsonDict& dict, std::string_view name);
  // The member's text parsed again as an object; a null member or an empty text is refused.
  static JsonDict Obj(const JsonDict& dict, std::string_view name);
  // The same, empty when the member holds null or an empty text.
  static std::optional<JsonDict> ObjOrNull(const JsonDict& dict, std::string_view name);
  // The member's text parsed again as a list; empty when it holds null or an empty text.
  static std::optional<std::vector<JsonValue>> ListOrNull(const JsonDict& dict, std::string_view name);
  // The same list converted element by element through the record's from_json.
  template <class T>
  static std::optional<std::vector<T>> RecordsOrNull(const JsonDict& dict, std::string_view name);
  // A record filled from the object in the member's text by field name; empty for null.
  template <class T>
  static std::optional<T> RecordOrNull(const JsonDict& dict, std::string_view name);
  // A record filled from `object` by field name.
  template <class T>
  static T Record(const JsonDict& object);

  // ---- by the protocol's members ----
  // Member M, present and not null, read as the type of its table: Int as std::int32_t, Text
  // as std::string, Bool and BoolText as bool, Object as JsonDict, List as its elements, Any
  // as the JsonValue itself.
  template <const protocol::Member& M>
  static auto Read(const JsonDict& dict);
  // The same, empty when M holds null (an object or a list: also an empty text). M must be
  // present.
  template <const protocol::Member& M>
  static auto ReadOrNull(const JsonDict& dict);
  // The records of list M (see RecordsOrNull above), and the record of object M.
  template <class T, const protocol::Member& M>
  static std::optional<std::vector<T>> RecordsOrNull(const JsonDict& dict) {
    static_assert(M.type == protocol::Type::List, "records come from a list member");
    return RecordsOrNull<T>(dict, M.name);
  }
  template <class T, const protocol::Member& M>
  static std::optional<T> RecordOrNull(const JsonDict& dict) {
    static_assert(M.type == protocol::Type::Object || M.type == protocol::Type::Any, "a record comes from an object");
    return RecordOrNull<T>(dict, M.name);
  }
  static bool Has(const JsonDict& dict, const protocol::Member& m) { return Has(dict, m.name); }
  static bool HasValue(const JsonDict& dict, const protocol::Member& m) { return HasValue(dict, m.name); }

  // A 32-bit integer in decimal: white space around it, an optional sign, digits only.
  static std::optional<std::int32_t> ParseInt(std::string_view text);
  static std::int32_t IntOf(const std::string& text, std::string_view what);
  static std::optional<bool> ParseBool(std::string_view text);

  // For the from_json of records filled by field name: a missing or null member keeps the
  // default; integers may come as numbers or as texts of digits; the member's type in its
  // table must fit the field.
  static void Field(const Json& j, const protocol::Member& m, std::int32_t& out);
  static void Field(const Json& j, const protocol::Member& m, std::optional<std::string>& out);
  static void Field(const Json& j, const protocol::Member& m, bool& out);
};

template <class T>
std::optional<std::vector<T>> ReplyReader::RecordsOrNull(const JsonDict& dict, std::string_view name) {
  auto list = ListOrNull(dict, name);
  if (!list) return std::nullopt;
  std::vector<T> out;
  out.reserve(list->size());
  try {
    for (const JsonValue& element : *list) {
      if (element.IsNull()) throw ReplyError("a null element in \"" + std::string(name) + "\"");
      // An element may itself be a JSON text of an object.
      Json j = element.json().is_string() ? JsonManager::Parse(element.ToString()) : element.json();
      if (!j.is_object()) throw ReplyError("an element of \"" + std::string(name) + "\" is not an object");
      out.push_back(j.get<T>());
    }
  } catch (const ReplyError&) {
    throw;
  } catch (const std::exception& e) {
    throw ReplyError("\"" + std::string(name) + "\": " + e.what());
  }
  return out;
}

template <class T>
std::optional<T> ReplyReader::RecordOrNull(const JsonDict& dict, std::string_view name) {
  auto obj = ObjOrNull(dict, name);
  if (!obj) return std::nullopt;
  try {
    return Json(*obj).get<T>();
  } catch (const ReplyError&) {
    throw;
  } catch (const std::exception& e) {
    throw ReplyError("\"" + std::string(name) + "\": " + e.what());
  }
}

template <class T>
T ReplyReader::Record(const JsonDict& object) {
  try {
    return Json(object).get<T>();
  } catch (const ReplyError&) {
    throw;
  } catch (const std::exception& e) {
    throw ReplyError(e.what());
  }
}

template <const protocol::Member& M>
auto ReplyReader::Read(const JsonDict& dict) {
  using protocol::Type;
  if constexpr (M.type == Type::Int) {
    return Int(dict, M.name);
  } else if constexpr (M.type == Type::Text) {
    return Text(dict, M.name);
  } else if constexpr (M.type == Type::Bool) {
    return Bool(dict, M.name);
  } else if constexpr (M.type == Type::BoolText) {
    return BoolText(dict, M.name);
  } else if constexpr (M.type == Type::Object) {
    return Obj(dict, M.name);
  } else if constexpr (M.type == Type::List) {
    auto list = ListOrNull(dict, M.name);
    if (!list) throw ReplyError("\"" + std::string(M.name) + "\" holds no list");
    return std::move(*list);
  } else {
    const JsonValue& v = Member(dict, M.name);
    if (v.IsNull()) throw ReplyError("\"" + std::string(M.name) + "\" is null");
    return v;
  }
}

template <const protocol::Member& M>
auto ReplyReader::ReadOrNull(const JsonDict& dict) {
  using protocol::Type;
  if constexpr (M.type == Type::Object) {
    return ObjOrNull(dict, M.name);
  } else if constexpr (M.type == Type::List) {
    return ListOrNull(dict, M.name);
  } else {
    using Value = decltype(Read<M>(dict));
    if (Member(dict, M.name).IsNull()) return std::optional<Value>();
    return std::optional<Value>(Read<M>(dict));
  }
}

}  // namespace pq

// JsonManager: JSON text to and from records, dictionaries and lists; request bodies are built
// and server replies are read through it. Stateless; every function is static.
//
// Errors: text that is not JSON, or JSON of the wrong shape for the asked type, throws
// pq::JsonError (a std::runtime_error). Looking up a missing member with OrderedDict::At
// throws std::out_of_range. A reply handler that gives up on any bad reply catches
// std::exception around the whole parse.
//
// Records: a record type converts through nlohmann's ADL hooks, declared next to it, against
// pq::Json (an ordered JSON, so members keep the order they are written in):
//
//   struct ReqSpin { std::string userId; int32_t times = 0; std::optional<std::string> tag; };
//   inline void to_json(pq::Json& j, const ReqSpin& r) {
//     j = {{"userId", r.userId}, {"times", r.times}, {"tag", r.tag}};  // field order on the wire
//   }
//   inline void from_json(const pq::Json& j, ReqSpin& r) {
//     pq::JsonManager::ReadField(j, "userId", r.userId);  // absent or null: keeps the default
//     pq::JsonManager::ReadField(j, "times", r.times);
//     pq::JsonManager::ReadField(j, "tag", r.tag);
//   }
//
// A std::optional member is written as null when empty and read back empty from null.
// (nlohmann's NLOHMANN_DEFINE_TYPE_* macros in this version only serve nlohmann::json, not
// pq::Json, so records write the two functions by hand.)
//
// A reply handler reads like this:
//
//   auto reply = JsonManager::JsonToDictionary(text);
//   if (reply.At("code").Get<int>() != 1) { ShowPrompt(reply.At("message").ToString()); return; }
//   auto data = JsonManager::JsonToDictionary(reply.At("data").ToString());
//   auto props = JsonManager::JsonToList<PropItem>(data.At("props").ToString());
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/OrderedDict.h"

// std::optional as nullable JSON: empty <-> null.
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const std::optional<T>& value) {
    if (value)
      j = *value;
    else
      j = nullptr;
  }
  template <class BasicJson>
  static void from_json(const BasicJson& j, std::optional<T>& value) {
    if (j.is_null())
      value.reset();
    else
      value = j.template get<T>();
  }
};
}  // namespace nlohmann

namespace pq {

using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value of a parsed dictionary or list, kept as generic JSON. Its text form is its JSON
// text (a string gives its own characters), so a nested object or array is read by parsing
// that text again.
class JsonValue {
 public:
  JsonValue() = default;  // JSON null
  explicit JsonValue(Json value) : value_(std::move(value)) {}

  // A string's characters; anything else as compact JSON text ("null" for null).
  std::string ToString() const;
  bool IsNull() const { return value_.is_null(); }
  // The value as a T (a number, string, bool, record ...); JsonError when it does not fit.
  template <class T>
  T Get() const;
  const Json& json() const { return value_; }

  bool operator==(const JsonValue&) const = default;

 private:
  Json value_;
};

class JsonManager {
 public:
  // Compact JSON of `obj` (no indentation, members named and ordered as its to_json writes
  // them, empty optionals as null). Invalid UTF-8 in strings is replaced, never thrown.
  template <class T>
  static std::string ObjToJson(const T& obj);

  // A flat JSON object of string members, in the dictionary's order.
  static std::string DicToJson(const OrderedDict<std::string, std::string>& content);
  static std::string DicToJson(const std::map<std::string, std::string>& content);

  // The record (or any convertible type) in `json`; empty when the text is JSON null.
  template <class T>
  static std::optional<T> JsonToObj(const std::string& json);

  // The members of the JSON object in `json`, in document order.
  static OrderedDict<std::string, JsonValue> JsonToDictionary(const std::string& json);

  // The elements of the JSON array in `json`; JsonToList<JsonValue> keeps them generic.
  template <class T>
  static std::vector<T> JsonToList(const std::string& json);

  // For from_json functions: sets `out` from member `name` of object `j` when it is present
  // and not null; otherwise leaves `out` as it is. A member of the wrong type throws.
  template <class T>
  static void ReadField(const Json& j, const char* name, T& out);

  static Json Parse(const std::string& text);  // JsonError when `text` is not JSON
  static std::string Dump(const Json& value);  // compact text
};

// ---- conversions for the types above ----

inline void to_json(Json& j, const JsonValue& v) { j = v.json(); }
inline void from_json(const Json& j, JsonValue& v) { v = JsonValue(j); }

template <class V>
void to_json(Json& j, const OrderedDict<std::string, V>& dict) {
  j = Json::object();
  for (const auto& [key, value] : dict) j[key] = value;
}

template <class V>
void from_json(const Json& j, OrderedDict<std::string, V>& dict) {
  if (!j.is_object()) throw JsonError("expected a JSON object, got " + std::string(j.type_name()));
  dict.clear();
  for (const auto& [key, value] : j.items()) dict.Add(key, value.template get<V>());
}

// ---- templates ----

template <class T>
T JsonValue::Get() const {
  try {
    return value_.get<T>();
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(e.what());
  }
}

template <class T>
std::string JsonManager::ObjToJson(const T& obj) {
  try {
    return Dump(Json(obj));
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(e.what());
  }
}

template <class T>
std::optional<T> JsonManager::JsonToObj(const std::string& json) {
  Json j = Parse(json);
  if (j.is_null()) return std::nullopt;
  try {
    return j.get<T>();
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(e.what());
  }
}

template <class T>
std::vector<T> JsonManager::JsonToList(const std::string& json) {
  Json j = Parse(json);
  if (!j.is_array()) throw JsonError("expected a JSON array, got " + std::string(j.type_name()));
  std::vector<T> out;
  out.reserve(j.size());
  try {
    for (const Json& element : j) out.push_back(element.get<T>());
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(e.what());
  }
  return out;
}

template <class T>
void JsonManager::ReadField(const Json& j, const char* name, T& out) {
  if (!j.is_object()) throw JsonError("expected a JSON object, got " + std::string(j.type_name()));
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return;
  it->get_to(out);
}

}  // namespace pq

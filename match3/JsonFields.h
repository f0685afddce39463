// Reading the match-3 records (levels, the game configuration) from JSON. Shapes are checked
// strictly: a value of the wrong type, an unknown enumeration name or an unknown record kind
// throws JsonError naming the member's path, e.g. `tiles[3].type: unknown BlockType "Blok1"`.
// Absent or null members keep the record's default. Enumerations are read and written by
// member name; dictionaries keyed by an enumeration are JSON objects keyed by member name.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/JsonManager.h"
#include "framework/OrderedDict.h"
#include "match3/TileTypes.h"

namespace pq {

// The member that names the concrete kind of an entry of a polymorphic list.
inline constexpr const char* kTypeTag = "$type";

[[noreturn]] void JsonFieldError(const std::string& path, const std::string& what);
// "an integer", "a string" ... for messages about `j`.
std::string JsonKindOf(const Json& j);

void ReadJsonValue(const Json& j, const std::string& path, int32_t& out);
void ReadJsonValue(const Json& j, const std::string& path, float& out);
void ReadJsonValue(const Json& j, const std::string& path, bool& out);
void ReadJsonValue(const Json& j, const std::string& path, std::string& out);

template <class E>
requires std::is_enum_v<E>
void ReadJsonValue(const Json& j, const std::string& path, E& out) {
  if (!j.is_string())
    JsonFieldError(path, "expected a " + std::string(kEnumTypeName<E>) + " name, got " + JsonKindOf(j));
  auto v = ParseEnum<E>(j.get<std::string>());
  if (!v)
    JsonFieldError(path, "unknown " + std::string(kEnumTypeName<E>) + " \"" + j.get<std::string>() + "\" (one of " +
                             EnumNameList<E>() + ")");
  out = *v;
}

template <class T>
void ReadJsonValue(const Json& j, const std::string& path, std::vector<T>& out) {
  if (!j.is_array()) JsonFieldError(path, "expected a list, got " + JsonKindOf(j));
  out.clear();
  for (size_t i = 0; i < j.size(); ++i) {
    T element{};
    ReadJsonValue(j[i], path + "[" + std::to_string(i) + "]", element);
    out.push_back(std::move(element));
  }
}

// Members set the entries they name; entries not named keep their values (and places).
template <class E, class V>
requires std::is_enum_v<E>
void ReadJsonValue(const Json& j, const std::string& path, OrderedDict<E, V>& out) {
  if (!j.is_object())
    JsonFieldError(path,
                   "expected an object keyed by " + std::string(kEnumTypeName<E>) + " names, got " + JsonKindOf(j));
  for (const auto& [key, value] : j.items()) {
    auto k = ParseEnum<E>(key);
    if (!k)
      JsonFieldError(
          path, "unknown " + std::string(kEnumTypeName<E>) + " key \"" + key + "\" (one of " + EnumNameList<E>() + ")");
    V v{};
    ReadJsonValue(value, path + "." + key, v);
    out[*k] = std::move(v);
  }
}

// Reads the members of one JSON object into a record, one Field call per member.
// Strict readers also refuse members they were not asked for (Finish()).
class JsonObjectReader {
 public:
  // `path` is the object's own path ("" at the top); throws when `j` is not an object.
  JsonObjectReader(const Json& j, std::string path, bool strict);

  template <class T>
  JsonObjectReader& Field(const char* name, T& out) {
    known_.insert(name);
    auto it = j_.find(name);
    if (it != j_.end() && !it->is_null()) ReadJsonValue(*it, Join(name), out);
    return *this;
  }
  // Strict readers: every member must have been asked for (the kind tag always is).
  void Finish() const;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const { return path_.empty() ? name : path_ + "." + name; }

 private:
  const Json& j_;
  std::string path_;
  bool strict_;
  std::set<std::string> known_;
};

// The kind tag of a polymorphic entry; throws when it is missing or not a string.
std::string ReadTypeTag(const Json& j, const std::string& path);

// An enumeration-keyed dictionary as a JSON object keyed by member names, in its order.
template <class E, class V>
Json EnumDictToJson(const OrderedDict<E, V>& dict) {
  Json j = Json::object();
  for (const auto& [k, v] : dict) j[std::string(EnumName(k))] = v;
  return j;
}

template <class E>
Json EnumListToJson(const std::vector<E>& list) {
  Json j = Json::array();
  for (E v : list) j.push_back(std::string(EnumName(v)));
  return j;
}

}  // namespace pq

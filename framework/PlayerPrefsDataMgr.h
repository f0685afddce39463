// PlayerPrefsDataMgr: typed values, lists, dictionaries and whole records kept in the engine's
// preference store, each flattened into plain keys derived from one base key. Numbers carry
// an offset and strings a marker, so the raw store does not show the plain values.
// One instance for the process, built at start-up, reached through Instance(). Main thread only.
//
// Supported value types and how a value under base key K is written:
//   int32_t                    K = value + kIntOffset (wrapping, so every value comes back)
//   float                      K = value + kFloatOffset (rounded like any float sum)
//   std::string (also string_view, const char* on save)
//                              K = text + kMarker
//   bool                       K = 1 or 0
//   std::vector<T>             K + "Count" = n, element i under K + decimal(i) (no separator)
//   OrderedDict<Kd,V>, std::map<Kd,V>
//                              K + "Count" = n, i-th key under K + "_key_" + i,
//                              its value under K + "_value_" + i (enumeration order)
//   a registered record R      each field F under K + "_" + name(R) + "_" + F + "(" + type(F) + ")"
// Counts are plain integers. Anything else does not compile.
//
// A record registers its public fields by specialising PrefsRecord right after its definition:
//
//   struct Profile { int32_t level = 1; std::string nick; std::optional<std::string> motto; };
//   template <> struct pq::PrefsRecord<Profile> {
//     static constexpr const char* name = "Profile";           // short name in field keys
//     static constexpr const char* fullName = "game::Profile";  // type(F) of fields of this type
//     static constexpr auto fields = std::tuple{pq::PrefsField{"level", &Profile::level},
//                                               pq::PrefsField{"nick", &Profile::nick},
//                                               pq::PrefsField{"motto", &Profile::motto}};
//   };
//
// type(F), the field type's full name, is built from the field's C++ type: "int32", "float",
// "string", "bool", "list<T>", "dict<K,V>" (OrderedDict), "map<K,V>" (std::map) with T, K, V
// named the same way, and a registered record's fullName. A std::optional<T> field is the
// nullable form of T: it is named like T, skipped on Save when empty (the stored value stays),
// and always holds a value after Load.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "framework/OrderedDict.h"

namespace pq {

// One registered field of record C: its name in the stored keys and the member it is.
template <class C, class M>
struct PrefsField {
  const char* name;
  M C::*member;
};

// Specialised per stored record type (see above); the empty primary marks "not registered".
template <class T>
struct PrefsRecord {};

template <class T>
concept PrefsRegistered = requires {
  { PrefsRecord<T>::name } -> std::convertible_to<std::string_view>;
  { PrefsRecord<T>::fullName } -> std::convertible_to<std::string_view>;
  PrefsRecord<T>::fields;
};

namespace prefs_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOrderedDict : std::false_type {};
template <class K, class V>
struct IsOrderedDict<OrderedDict<K, V>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool kUnsupported = false;
}  // namespace prefs_detail

class PlayerPrefsDataMgr {
 public:
  static constexpr int32_t kIntOffset = 7919;
  static constexpr float kFloatOffset = 9.75f;
  static constexpr std::string_view kMarker = "zqpebbl";

  static PlayerPrefsDataMgr& Instance() { return instance_; }
  PlayerPrefsDataMgr(const PlayerPrefsDataMgr&) = delete;
  PlayerPrefsDataMgr& operator=(const PlayerPrefsDataMgr&) = delete;

  // Stores `value` under `key` by the scheme above. Does not flush the store, except that a
  // record goes through Save, which does.
  template <class T>
  void SaveValue(const std::string& key, const T& value);

  // Reads a T back from `key`. Missing keys give: an int32_t -kIntOffset, a float -kFloatOffset,
  // "" for a string, false, an empty list or dictionary, a record filled the same way.
  // A stored dictionary listing one key twice throws std::invalid_argument.
  template <class T>
  T LoadValue(const std::string& key);

  // Stores every registered field of `data` (empty optionals skipped), then flushes the store.
  template <class T>
  void Save(const std::string& key, const T& data);

  // A default-constructed T with every registered field loaded from its field key.
  template <class T>
  T Load(const std::string& key);

  // The full name a field of type T contributes to its field key (see above).
  template <class T>
  static std::string TypeName();

 private:
  constexpr PlayerPrefsDataMgr() = default;
  static PlayerPrefsDataMgr instance_;

  static void SaveInt(const std::string& key, int32_t value);
  static int32_t LoadInt(const std::string& key);
  static void SaveFloat(const std::string& key, float value);
  static float LoadFloat(const std::string& key);
  static void SaveString(const std::string& key, std::string_view value);
  static std::string LoadString(const std::string& key);
  static void SaveBool(const std::string& key, bool value);
  static bool LoadBool(const std::string& key);
  static void SaveCount(const std::string& key, std::size_t count);
  static int32_t LoadCount(const std::string& key);
  static void Flush();

  template <class R, class M>
  static std::string FieldKey(const std::string& key, const char* fieldName) {
    return key + "_" + std::string(PrefsRecord<R>::name) + "_" + fieldName + "(" + TypeName<M>() + ")";
  }
};

template <class T>
std::string PlayerPrefsDataMgr::TypeName() {
  using namespace prefs_detail;
  if constexpr (std::is_same_v<T, int32_t>)
    return "int32";
  else if constexpr (std::is_same_v<T, float>)
    return "float";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (IsOptional<T>::value)
    return TypeName<typename T::value_type>();
  else if constexpr (IsVector<T>::value)
    return "list<" + TypeName<typename T::value_type>() + ">";
  else if constexpr (IsOrderedDict<T>::value)
    return "dict<" + TypeName<typename T::key_type>() + "," + TypeName<typename T::mapped_type>() + ">";
  else if constexpr (IsMap<T>::value)
    return "map<" + TypeName<typename T::key_type>() + "," + TypeName<typename T::mapped_type>() + ">";
  else if constexpr (PrefsRegistered<T>)
    return std::string(PrefsRecord<T>::fullName);
  else
    static_assert(kUnsupported<T>, "this type cannot be stored: register it with pq::PrefsRecord");
}

template <class T>
void PlayerPrefsDataMgr::SaveValue(const std::string& key, const T& value) {
  using namespace prefs_detail;
  if constexpr (std::is_same_v<T, int32_t>) {
    SaveInt(key, value);
  } else if constexpr (std::is_same_v<T, float>) {
    SaveFloat(key, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    SaveString(key, std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    SaveBool(key, value);
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    SaveCount(key + "Count", value.size());
    std::size_t i = 0;
    for (const E& element : value) SaveValue<E>(key + std::to_string(i++), element);
  } else if constexpr (IsOrderedDict<T>::value || IsMap<T>::value) {
    SaveCount(key + "Count", value.size());
    std::size_t i = 0;
    for (const auto& [k, v] : value) {
      SaveValue<typename T::key_type>(key + "_key_" + std::to_string(i), k);
      SaveValue<typename T::mapped_type>(key + "_value_" + std::to_string(i), v);
      ++i;
    }
  } else if constexpr (PrefsRegistered<T>) {
    Save<T>(key, value);
  } else {
    static_assert(kUnsupported<T>, "this type cannot be stored: register it with pq::PrefsRecord");
  }
}

template <class T>
T PlayerPrefsDataMgr::LoadValue(const std::string& key) {
  using namespace prefs_detail;
  if constexpr (std::is_same_v<T, int32_t>) {
    return LoadInt(key);
  } else if constexpr (std::is_same_v<T, float>) {
    return LoadFloat(key);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return LoadString(key);
  } else if constexpr (std::is_same_v<T, bool>) {
    return LoadBool(key);
  } else if constexpr (IsVector<T>::value) {
    T list;
    int32_t n = LoadCount(key + "Count");
    for (int32_t i = 0; i < n; ++i) list.push_back(LoadValue<typename T::value_type>(key + std::to_string(i)));
    return list;
  } else if constexpr (IsOrderedDict<T>::value || IsMap<T>::value) {
    T dict;
    int32_t n = LoadCount(key + "Count");
    for (int32_t i = 0; i < n; ++i) {
      auto k = LoadValue<typename T::key_type>(key + "_key_" + std::to_string(i));
      auto v = LoadValue<typename T::mapped_type>(key + "_value_" + std::to_string(i));
      if constexpr (IsOrderedDict<T>::value) {
        dict.Add(std::move(k), std::move(v));
      } else if (!dict.emplace(std::move(k), std::move(v)).second) {
        throw std::invalid_argument("an entry with the same key is already in the dictionary (" + key + ")");
      }
    }
    return dict;
  } else if constexpr (PrefsRegistered<T>) {
    return Load<T>(key);
  } else {
    static_assert(kUnsupported<T>, "this type cannot be loaded: register it with pq::PrefsRecord");
  }
}

template <class T>
void PlayerPrefsDataMgr::Save(const std::string& key, const T& data) {
  static_assert(PrefsRegistered<T>, "Save stores records: register the type with pq::PrefsRecord");
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using M = std::remove_cvref_t<decltype(data.*(f.member))>;
          const M& v = data.*(f.member);
          const std::string fieldKey = FieldKey<T, M>(key, f.name);
          if constexpr (prefs_detail::IsOptional<M>::value) {
            if (v) SaveValue<typename M::value_type>(fieldKey, *v);
          } else {
            SaveValue<M>(fieldKey, v);
          }
        };
        (one(field), ...);
      },
      PrefsRecord<T>::fields);
  Flush();
}

template <class T>
T PlayerPrefsDataMgr::Load(const std::string& key) {
  static_assert(PrefsRegistered<T>, "Load reads records: register the type with pq::PrefsRecord");
  T data{};
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using M = std::remove_cvref_t<decltype(data.*(f.member))>;
          const std::string fieldKey = FieldKey<T, M>(key, f.name);
          if constexpr (prefs_detail::IsOptional<M>::value) {
            data.*(f.member) = LoadValue<typename M::value_type>(fieldKey);
          } else {
            data.*(f.member) = LoadValue<M>(fieldKey);
          }
        };
        (one(field), ...);
      },
      PrefsRecord<T>::fields);
  return data;
}

}  // namespace pq

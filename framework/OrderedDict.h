// OrderedDict: a dictionary that enumerates its pairs in the order the keys were first added,
// which is the order stored dictionaries and JSON objects keep. Lookups are linear: it is
// meant for the small maps the game handles (reply members, a few dozen stored pairs).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pq {

template <class K, class V>
class OrderedDict {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedDict() = default;
  OrderedDict(std::initializer_list<value_type> pairs) {
    for (const auto& p : pairs) Add(p.first, p.second);
  }

  // Adds a key that is not present yet; a key already present throws std::invalid_argument.
  void Add(K key, V value) {
    if (Find(key)) throw std::invalid_argument(DuplicateMessage(key));
    pairs_.emplace_back(std::move(key), std::move(value));
  }

  // The value under `key`; a missing key is added at the end with a default value.
  V& operator[](const K& key) {
    if (V* v = Find(key)) return *v;
    return pairs_.emplace_back(key, V{}).second;
  }

  // The value under `key`; a missing key throws std::out_of_range.
  V& At(const K& key) {
    if (V* v = Find(key)) return *v;
    throw std::out_of_range(MissingMessage(key));
  }
  const V& At(const K& key) const {
    if (const V* v = Find(key)) return *v;
    throw std::out_of_range(MissingMessage(key));
  }

  // The value under `key`, or nullptr.
  V* Find(const K& key) {
    for (auto& p : pairs_)
      if (p.first == key) return &p.second;
    return nullptr;
  }
  const V* Find(const K& key) const {
    for (const auto& p : pairs_)
      if (p.first == key) return &p.second;
    return nullptr;
  }

  bool Contains(const K& key) const { return Find(key) != nullptr; }

  // Removes `key`, keeping the order of the rest; false when it was not present.
  bool Remove(const K& key) {
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
      if (it->first == key) {
        pairs_.erase(it);
        return true;
      }
    }
    return false;
  }

  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  void clear() { pairs_.clear(); }
  iterator begin() { return pairs_.begin(); }
  iterator end() { return pairs_.end(); }
  const_iterator begin() const { return pairs_.begin(); }
  const_iterator end() const { return pairs_.end(); }

  bool operator==(const OrderedDict&) const = default;

 private:
  static std::string Describe(const K& key) {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
      return " \"" + std::string(std::string_view(key)) + "\"";
    } else if constexpr (std::is_arithmetic_v<K>) {
      return " " + std::to_string(key);
    } else {
      return "";
    }
  }
  static std::string DuplicateMessage(const K& key) {
    return "an entry with the key" + Describe(key) + " is already in the dictionary";
  }
  static std::string MissingMessage(const K& key) { return "the key" + Describe(key) + " is not in the dictionary"; }

  std::vector<value_type> pairs_;
};

}  // namespace pq

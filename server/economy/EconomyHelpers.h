// Helpers shared by the files of Economy's methods (Economy.cpp, EconomyWheelAndShop.cpp,
// EconomyLevels.cpp): reading request members, numbers as the client holds them, weighted
// draws, play and chest references, and the look-ups that both an endpoint and its retry key
// need. Internal to server/economy: nothing outside it includes this header.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Endpoint.h"
#include "server/economy/Outcome.h"
#include "server/economy/PlayerState.h"
#include "server/economy/Rules.h"

// A namespace of their own: an inline function of the same name and signature elsewhere in
// pqserver would silently be taken for one of these. The economy's files bring it in whole.
namespace pqserver::economy_detail {
namespace proto = pq::protocol;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Balances and counters go to a client that holds them in 32 bits.
inline constexpr std::int64_t kClientMax = INT32_MAX;

// A request body that does not have the members an operation needs; the text is shown.
struct BodyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Request members are read by the names of the request tables (protocol/Requests.h).
inline const Json& Member(const Json& body, std::string_view key) {
  if (!body.is_object()) throw BodyError("The request is not a JSON object.");
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw BodyError("The request is missing \"" + std::string(key) + "\".");
  return *it;
}

inline int IntMember(const Json& body, std::string_view key) {
  const Json& v = Member(body, key);
  if (!v.is_number_integer())
    throw BodyError("The request member \"" + std::string(key) + "\" must be a whole number.");
  const auto n = v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
    throw BodyError("The request member \"" + std::string(key) + "\" is out of range.");
  if (n < INT32_MIN || n > INT32_MAX)
    throw BodyError("The request member \"" + std::string(key) + "\" is out of range.");
  return static_cast<int>(n);
}

inline std::string StringMember(const Json& body, std::string_view key) {
  const Json& v = Member(body, key);
  if (!v.is_string()) throw BodyError("The request member \"" + std::string(key) + "\" must be a text.");
  return v.get<std::string>();
}

// A text member that may be absent or null (the client sends an unset text as null).
inline std::string OptionalString(const Json& body, std::string_view key) {
  if (!body.is_object()) throw BodyError("The request is not a JSON object.");
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw BodyError("The request member \"" + std::string(key) + "\" must be a text.");
  return it->get<std::string>();
}

inline std::int64_t ClientNumber(std::int64_t v) { return std::clamp<std::int64_t>(v, INT32_MIN, kClientMax); }

inline void AddCapped(std::int64_t& balance, std::int64_t amount) { balance = std::min(balance + amount, kClientMax); }

inline void AddCapped(int& value, std::int64_t amount) {
  value = static_cast<int>(std::min<std::int64_t>(value + amount, kClientMax));
}

inline std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Draws an index by weight. The modulo bias of a 64-bit draw over small weights is far below
// anything measurable, and it keeps the sequence the same on every standard library.
template <typename T>
std::size_t DrawByWeight(const std::vector<T>& items, std::mt19937_64& rng) {
  std::uint64_t total = 0;
  for (const T& it : items) total += static_cast<std::uint64_t>(std::max(0, it.weight));
  std::uint64_t r = rng() % total;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto w = static_cast<std::uint64_t>(std::max(0, items[i].weight));
    if (r < w) return i;
    r -= w;
  }
  return items.size() - 1;
}

// Parses the play or chest reference "uid#n"; nothing when it is not of that form or names
// another player.
inline std::optional<std::int64_t> ParseReference(const std::string& ref, const std::string& uid) {
  const std::string prefix = uid + "#";
  if (ref.size() <= prefix.size() || ref.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = ref.substr(prefix.size());
  if (digits.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Runs one operation with body faults turned into refusals. `refusalData` is what "data"
// must hold when the operation refuses (null for most endpoints).
template <typename F>
Outcome Guarded(const OJson& refusalData, F&& run) {
  try {
    return run();
  } catch (const BodyError& e) {
    return Outcome::Refusal(e.what(), refusalData);
  } catch (const nlohmann::json::exception&) {
    return Outcome::Refusal("The request could not be read.", refusalData);
  }
}

// Shared by the shop and tasks and by the retry keys of their endpoints.

inline int GoodsAdverts(const PlayerState& s, const std::string& goodsId) {
  auto it = s.goodsAdvertsToday.find(goodsId);
  return it == s.goodsAdvertsToday.end() ? 0 : it->second;
}

inline const GoodsRule* FindGoods(const Rules& rules, const std::string& goodsId) {
  for (const GoodsRule& g : rules.goods) {
    if (g.goodsId == goodsId) return &g;
  }
  return nullptr;
}

inline const TaskRule* FindTask(const Rules& rules, int taskId) {
  for (const TaskRule& t : rules.tasks) {
    if (t.taskId == taskId) return &t;
  }
  return nullptr;
}

}  // namespace pqserver::economy_detail

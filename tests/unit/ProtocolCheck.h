// Test support: a reply's "data" checked against the members the game reads, as the protocol's
// tables list them (protocol/Member.h, protocol/Endpoints.h). Every member that is not
// optional must be there, every member that is there must have its type, and so on into
// objects and the items of lists:
//
//   EXPECT_EQ(pqtest::DataProblems(reply["data"], pq::protocol::kGetShopData.data), "");
//
// Where the game's reader is lenient and the server has one way of writing, the check holds
// the server to that way: objects and lists come as themselves (not as JSON texts of them),
// BoolText as the text "true" or "false" (not a JSON boolean). Int is a JSON integer or a text
// of decimal digits, either within 32 bits.
#pragma once

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/Member.h"

namespace pqtest {

namespace detail {

inline bool Int32Text(const std::string& text) {
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

inline bool Int32Number(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(INT32_MAX);
  if (!value.is_number_integer()) return false;
  const auto n = value.get<std::int64_t>();
  return n >= INT32_MIN && n <= INT32_MAX;
}

inline void CheckRecord(const nlohmann::json& value, std::span<const pq::protocol::Member> members,
                        const std::string& where, std::vector<std::string>& problems);

inline void CheckMember(const nlohmann::json& value, const pq::protocol::Member& member, const std::string& where,
                        std::vector<std::string>& problems) {
  using pq::protocol::Type;
  auto wrong = [&](const char* expected) {
    problems.push_back(where + ": expected " + expected + ", got " + value.dump());
  };
  if (value.is_null()) {
    if (!member.nullable && member.type != Type::Any) wrong("a value, not null");
    return;
  }
  switch (member.type) {
    case Type::Int:
      if (!Int32Number(value) && !(value.is_string() && Int32Text(value.get<std::string>())))
        wrong("a 32-bit integer or a text of one");
      return;
    case Type::Text:
      if (!value.is_string()) wrong("a text");
      return;
    case Type::Bool:
      if (!value.is_boolean()) wrong("a JSON boolean");
      return;
    case Type::BoolText:
      if (value != "true" && value != "false") wrong("the text \"true\" or \"false\"");
      return;
    case Type::Object:
      CheckRecord(value, member.members, where, problems);
      return;
    case Type::List:
      if (!value.is_array()) return wrong("a list");
      for (std::size_t i = 0; i < value.size(); ++i)
        CheckRecord(value[i], member.members, where + "[" + std::to_string(i) + "]", problems);
      return;
    case Type::Any:
      return;
  }
}

inline void CheckRecord(const nlohmann::json& value, std::span<const pq::protocol::Member> members,
                        const std::string& where, std::vector<std::string>& problems) {
  if (!value.is_object()) {
    problems.push_back(where + ": expected an object, got " + value.dump());
    return;
  }
  for (const pq::protocol::Member& m : members) {
    const std::string at = where + "." + std::string(m.name);
    auto it = value.find(m.name);
    if (it == value.end()) {
      if (!m.optional) problems.push_back(at + ": missing");
      continue;
    }
    CheckMember(*it, m, at, problems);
  }
}

}  // namespace detail

// Every way the record `value` differs from `members`, one line each, named by its place
// ("data.items[2].icon: expected a text, got 7"); empty when it matches. An empty table asks
// only for an object.
inline std::string DataProblems(const nlohmann::json& value, std::span<const pq::protocol::Member> members,
                                const std::string& where = "data") {
  std::vector<std::string> problems;
  detail::CheckRecord(value, members, where, problems);
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

}  // namespace pqtest

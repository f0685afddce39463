// JSON for the request records of Requests.h, written and read through their field tables, so
// no record repeats its member names in a writer and a reader of its own. The functions are
// found by argument-dependent lookup, so `nlohmann::ordered_json j = record;` and
// `j.get<ReqBuyGoods>()` work as for any other type.
//
// Reading is forgiving in the way replies are: a missing or null member keeps the field's
// default, and an integer may come as a JSON number or as a text of decimal digits. A member
// of the wrong kind throws nlohmann::json::exception (type_error) or std::invalid_argument.
#pragma once

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "protocol/Requests.h"

namespace pq::protocol {

template <class Record>
concept RequestRecord = requires {
  Fields<Record>::all;
};

namespace detail {

template <class BasicJson>
void WriteValue(BasicJson& j, const std::optional<std::string>& v) {
  if (v) {
    j = *v;
  } else {
    j = nullptr;
  }
}
template <class BasicJson, class V>
void WriteValue(BasicJson& j, const V& v) {
  j = v;
}

template <class BasicJson>
void ReadValue(const BasicJson& j, std::int32_t& out) {
  if (j.is_string()) {
    const std::string& s = j.template get_ref<const std::string&>();
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
      throw std::invalid_argument("\"" + s + "\" is not a 32-bit integer");
    out = v;
    return;
  }
  out = j.template get<std::int32_t>();
}
template <class BasicJson>
void ReadValue(const BasicJson& j, std::optional<std::string>& out) {
  out = j.template get<std::string>();
}
template <class BasicJson, class V>
void ReadValue(const BasicJson& j, V& out) {
  out = j.template get<V>();
}

}  // namespace detail

template <class BasicJson, RequestRecord Record>
void to_json(BasicJson& j, const Record& record) {
  j = BasicJson::object();
  std::apply(
      [&](const auto&... field) {
        (detail::WriteValue(j[std::string(field.member.name)], record.*(field.value)), ...);
      },
      Fields<Record>::all);
}

template <class BasicJson, RequestRecord Record>
void from_json(const BasicJson& j, Record& record) {
  auto readOne = [&](const auto& field) {
    auto it = j.find(std::string(field.member.name));
    if (it == j.end() || it->is_null()) return;
    detail::ReadValue(*it, record.*(field.value));
  };
  std::apply([&](const auto&... field) { (readOne(field), ...); }, Fields<Record>::all);
}

// The record's body text as the game sends it.
template <RequestRecord Record>
std::string ToJsonText(const Record& record) {
  nlohmann::ordered_json j;
  to_json(j, record);
  // Invalid UTF-8 in a text becomes U+FFFD rather than failing the request.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pq::protocol

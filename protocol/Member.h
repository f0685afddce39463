// Member: one named member of a JSON record that the game and its server exchange, with the
// kind of value it must hold. The protocol's tables (Requests.h, Replies.h, Endpoints.h) are lists of
// these; the client's reply reader, the server's reply builders and the tests take member
// names and types from them instead of writing the names themselves.
//
// Plain constant data: every table is constexpr and lives for the whole program.
#pragma once

#include <span>
#include <string_view>

namespace pq::protocol {

enum class Type {
  Int,       // a 32-bit integer, as a JSON number or as a text of decimal digits
  Text,      // a JSON string
  Bool,      // a JSON boolean, nothing else
  BoolText,  // the text "true" or "false" (a JSON boolean is read the same)
  Object,    // a JSON object (or a JSON text of one) with the members of `members`
  List,      // a JSON list (or a JSON text of one) whose elements have the members of `members`
  Any,       // any value, null included
};

struct Member {
  std::string_view name;
  Type type = Type::Any;
  bool optional = false;                 // may be absent
  bool nullable = false;                 // may be JSON null
  std::span<const Member> members = {};  // for Object and List: the members read inside

  constexpr Member Optional() const {
    Member m = *this;
    m.optional = true;
    return m;
  }
  constexpr Member Nullable() const {
    Member m = *this;
    m.nullable = true;
    return m;
  }
};

// A member of an endpoint's record that is named by its own constant (so code can write
// `AssetsVO::goldNum.name`); the tables list the same constants.
constexpr Member Int(std::string_view name) { return Member{name, Type::Int}; }
constexpr Member Text(std::string_view name) { return Member{name, Type::Text}; }
constexpr Member Bool(std::string_view name) { return Member{name, Type::Bool}; }
constexpr Member BoolText(std::string_view name) { return Member{name, Type::BoolText}; }
constexpr Member Object(std::string_view name, std::span<const Member> members) {
  return Member{name, Type::Object, false, false, members};
}
constexpr Member List(std::string_view name, std::span<const Member> members) {
  return Member{name, Type::List, false, false, members};
}

}  // namespace pq::protocol

/*
 * Turns untrusted shapes of JSON into typed values in two ways. The dictionary readers start at
 * Member, which insists on presence, and then parse the member's text; the OrNull variants turn
 * null or blank text into an empty optional. The Field overloads serve from_json functions and are
 * lenient instead: an absent or null member leaves the output as it was. Both ways meet in IntOf
 * and ParseInt, so integers obey one set of rules.
 */
#include "core/ReplyReader.h"

#include <cctype>
#include <limits>

namespace pq {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the argument, so the string behind it must outlive it; callers keep
// the text in a named variable for that reason.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The text of a JSON value as the handlers read it: a string's characters, anything else its
// compact JSON text.
std::string TextOf(const Json& j) {
  // A string is taken without its quotes, so "12" and 12 both give the text 12 and read as the
  // same integer.
  if (j.is_string()) return j.get<std::string>();
  return JsonManager::Dump(j);
}

JsonDict ParseObject(const std::string& text, std::string_view what) {
  try {
    return JsonManager::JsonToDictionary(text);
  } catch (const std::exception& e) {
    // Parser exceptions are turned into ReplyError, so a caller has one type to catch, and the
    // message names the part that failed.
    throw ReplyError(std::string(what) + " is not a JSON object: " + e.what());
  }
}

// A field of a record read through a member of another type is a mistake in the code.
void ExpectType(const protocol::Member& m, protocol::Type type) {
  // This is a logic_error because the reply is not to blame. Within the record templates of the
  // header, their catch of std::exception turns it into a ReplyError.
  if (m.type != type) throw std::logic_error(Quoted(m.name) + " is read as another type than its table gives");
}

}  // namespace

std::optional<JsonDict> ReplyReader::Object(const std::string& text) {
  std::string_view t = Trim(text);
  if (t.empty() || t == "null") return std::nullopt;
  return ParseObject(text, "the reply");
}

bool ReplyReader::HasValue(const JsonDict& dict, std::string_view name) {
  const JsonValue* v = dict.Find(std::string(name));
  return v && !v->IsNull();
}

const JsonValue& ReplyReader::Member(const JsonDict& dict, std::string_view name) {
  const JsonValue* v = dict.Find(std::string(name));
  if (!v) throw ReplyError("no member " + Quoted(name));
  return *v;
}

std::int32_t ReplyReader::Int(const JsonDict& dict, std::string_view name) {
  const JsonValue& v = Member(dict, name);
  if (v.IsNull()) throw ReplyError(Quoted(name) + " is null");
  return IntOf(v.ToString(), name);
}

std::string ReplyReader::Text(const JsonDict& dict, std::string_view name) {
  const JsonValue& v = Member(dict, name);
  if (v.IsNull()) throw ReplyError(Quoted(name) + " is null");
  return v.ToString();
}

bool ReplyReader::Bool(const JsonDict& dict, std::string_view name) {
  const JsonValue& v = Member(dict, name);
  // The JSON value itself is tested, not its text, so the string "true" is refused here although
  // BoolText accepts it.
  if (!v.json().is_boolean()) throw ReplyError(Quoted(name) + " is not a JSON boolean");
  return v.json().get<bool>();
}

bool ReplyReader::BoolText(const JsonDict& dict, std::string_view name) {
  std::string text = Text(dict, name);
  auto b = ParseBool(text);
  if (!b) throw ReplyError(Quoted(name) + " is not \"true\" or \"false\"");
  return *b;
}

JsonDict ReplyReader::Obj(const JsonDict& dict, std::string_view name) {
  auto obj = ObjOrNull(dict, name);
  if (!obj) throw ReplyError(Quoted(name) + " holds no object");
  return std::move(*obj);
}

std::optional<JsonDict> ReplyReader::ObjOrNull(const JsonDict& dict, std::string_view name) {
  // Member throws when the name is absent, so an empty result means the member was there without
  // an object. The value {} gives an empty dictionary, not an empty optional.
  const JsonValue& v = Member(dict, name);
  if (v.IsNull()) return std::nullopt;
  std::string text = v.ToString();
  std::string_view t = Trim(text);
  if (t.empty() || t == "null") return std::nullopt;
  return ParseObject(text, Quoted(name).c_str());
}

std::optional<std::vector<JsonValue>> ReplyReader::ListOrNull(const JsonDict& dict, std::string_view name) {
  const JsonValue& v = Member(dict, name);
  if (v.IsNull()) return std::nullopt;
  std::string text = v.ToString();
  std::string_view t = Trim(text);
  if (t.empty() || t == "null") return std::nullopt;
  try {
    return JsonManager::JsonToList<JsonValue>(text);
  } catch (const std::exception& e) {
    throw ReplyError(Quoted(name) + " is not a JSON list: " + e.what());
  }
}

std::optional<std::int32_t> ReplyReader::ParseInt(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // A sign alone is no number. A space after the sign is refused too, by the digit test below.
  if (t.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing, however long the text is.
    // The bound is one above the maximum so that -2147483648 gets through: its digits sum to
    // 2147483648 before the sign is applied.
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Catches the one value the loop lets pass too far: 2147483648 without a minus sign.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t ReplyReader::IntOf(const std::string& text, std::string_view what) {
  auto n = ParseInt(text);
  // The message quotes at most 40 characters, so a long text cannot flood it.
  if (!n) throw ReplyError(Quoted(what) + " is not a 32-bit integer: " + text.substr(0, 40));
  return *n;
}

std::optional<bool> ReplyReader::ParseBool(std::string_view text) {
  std::string_view t = Trim(text);
  std::string lower;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which bytes above 127 can be.
  for (char c : t) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

void ReplyReader::Field(const Json& j, const protocol::Member& m, std::int32_t& out) {
  ExpectType(m, protocol::Type::Int);
  auto it = j.find(std::string(m.name));
  if (it == j.end() || it->is_null()) return;
  // A boolean would fail in IntOf anyway, as the text true; the test here gives a clearer message.
  if (it->is_boolean()) throw ReplyError(Quoted(m.name) + " is not a number");
  out = IntOf(TextOf(*it), m.name);
}

void ReplyReader::Field(const Json& j, const protocol::Member& m, std::optional<std::string>& out) {
  ExpectType(m, protocol::Type::Text);
  auto it = j.find(std::string(m.name));
  if (it == j.end() || it->is_null()) return;
  out = TextOf(*it);
}

void ReplyReader::Field(const Json& j, const protocol::Member& m, bool& out) {
  // A BoolText member fails this check as well, so records can take just real JSON booleans.
  ExpectType(m, protocol::Type::Bool);
  auto it = j.find(std::string(m.name));
  if (it == j.end() || it->is_null()) return;
  if (!it->is_boolean()) throw ReplyError(Quoted(m.name) + " is not a JSON boolean");
  out = it->get<bool>();
}

}  // namespace pq

/*
 * Checks the JSON type of scalar values before converting them, and spots unexpected members of
 * objects. Failures go through JsonFieldError, which throws, so the code after a failed check does
 * not run. An object is read by constructing a reader, calling Field for its members and calling
 * Finish last, because Finish judges by the names Field has recorded.
 */
#include "match3/JsonFields.h"

#include <cmath>
#include <limits>

namespace pq {

void JsonFieldError(const std::string& path, const std::string& what) {
  throw JsonError(path.empty() ? what : path + ": " + what);
}

std::string JsonKindOf(const Json& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return "a boolean";
  // Integers also satisfy is_number, so this test comes first; 2.0 is stored as a float and
  // reported as a number.
  if (j.is_number_integer()) return "an integer";
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a string";
  if (j.is_array()) return "a list";
  return "an object";
}

void ReadJsonValue(const Json& j, const std::string& path, int32_t& out) {
  if (!j.is_number_integer()) JsonFieldError(path, "expected an integer, got " + JsonKindOf(j));
  // Read as signed, 18446744073709551615 would turn into -1 and pass the range check, so unsigned
  // values are compared as unsigned.
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      JsonFieldError(path, "integer out of the 32-bit range");
    out = static_cast<int32_t>(v);
    return;
  }
  auto v = j.get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    JsonFieldError(path, "integer out of the 32-bit range");
  out = static_cast<int32_t>(v);
}

void ReadJsonValue(const Json& j, const std::string& path, float& out) {
  if (!j.is_number()) JsonFieldError(path, "expected a number, got " + JsonKindOf(j));
  out = j.get<float>();
  // 1e39 is finite as a double but infinite as a float, hence the test after the conversion.
  if (!std::isfinite(out)) JsonFieldError(path, "number out of range");
}

void ReadJsonValue(const Json& j, const std::string& path, bool& out) {
  if (!j.is_boolean()) JsonFieldError(path, "expected true or false, got " + JsonKindOf(j));
  out = j.get<bool>();
}

void ReadJsonValue(const Json& j, const std::string& path, std::string& out) {
  if (!j.is_string()) JsonFieldError(path, "expected a string, got " + JsonKindOf(j));
  out = j.get<std::string>();
}

// The reader keeps j by reference, so j must outlive it.
JsonObjectReader::JsonObjectReader(const Json& j, std::string path, bool strict)
    : j_(j), path_(std::move(path)), strict_(strict) {
  if (!j.is_object()) JsonFieldError(path_, "expected an object, got " + JsonKindOf(j));
  known_.insert(kTypeTag);
}

void JsonObjectReader::Finish() const {
  if (!strict_) return;
  for (const auto& [key, value] : j_.items())
    if (!known_.count(key)) JsonFieldError(Join(key), "unknown member");
}

std::string ReadTypeTag(const Json& j, const std::string& path) {
  if (!j.is_object()) JsonFieldError(path, "expected an object, got " + JsonKindOf(j));
  auto it = j.find(kTypeTag);
  if (it == j.end()) JsonFieldError(path, std::string("missing the kind member \"") + kTypeTag + "\"");
  if (!it->is_string()) JsonFieldError(path + "." + kTypeTag, "expected a string, got " + JsonKindOf(*it));
  return it->get<std::string>();
}

}  // namespace pq

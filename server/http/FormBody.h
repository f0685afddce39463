// Decoding of an application/x-www-form-urlencoded body, as the client's HTTP library writes
// it: fields joined by "&", name and value split at the first "=", "+" for a space and %XX
// for any other byte. A malformed escape or a repeated field makes the whole body unreadable,
// so an ambiguous request is never half-understood.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pqserver {

class FormBody {
 public:
  // nullopt for a malformed body or a field name that appears twice.
  static std::optional<std::map<std::string, std::string>> Parse(std::string_view body);

  // Percent-decoding of one name or value ("+" becomes a space); nullopt for a bad escape.
  static std::optional<std::string> Decode(std::string_view text);
};

}  // namespace pqserver

// Session tokens: 256 random bits from the system's cryptographic generator, written as 43
// characters of unpadded Base64url, handed to the client once and stored only as their
// SHA-256 (so a copy of the database does not let anyone act as a player).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pqserver {

class SessionTokens {
 public:
  // nullopt only when the random generator fails.
  static std::optional<std::string> New();
  // Lower-case hexadecimal SHA-256 of the token text.
  static std::string Hash(std::string_view token);
  // True for text of the form New() produces; anything else cannot be a session.
  static bool WellFormed(std::string_view token);

  static constexpr std::size_t kLength = 43;
};

}  // namespace pqserver

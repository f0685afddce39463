// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the envelope's texts.
// Decode is strict: anything but a well-formed padded text is refused rather than guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

class Base64 {
 public:
  static std::string Encode(const std::uint8_t* data, std::size_t size);
  static std::string Encode(std::string_view bytes);
  // nullopt when the text has a length that is not a multiple of 4, a character outside the
  // alphabet, misplaced padding, or padding bits that are not zero.
  static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
};

}  // namespace pq

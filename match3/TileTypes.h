// The enumerations of the match-3 board: block, blocker, booster and colour kinds and the
// level's limit kind. Values are stored and compared as 32-bit integers; level and
// configuration files name members by their names (EnumName / ParseEnum).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

enum class BlockType : int32_t {
  Block1 = 0,
  Block2 = 1,
  Block3 = 2,
  Block4 = 3,
  Block5 = 4,
  Block6 = 5,
  RandomBlock = 6,  // only in level files: a colour drawn at set-up
  Empty = 7,        // a hole: never moves, tiles fall through it
  Ball = 8,
  Stone = 9,        // also stops falling tiles
  Collectable = 10  // leaves the board at the bottom
};

enum class BlockerType : int32_t { None = 0, Ice = 1 };

enum class BoosterType : int32_t { HorizontalBomb = 0, VerticalBomb = 1, Dynamite = 2, ColorBomb = 3 };

// ColorBlock1 is Block1's colour, and so on up to ColorBlock6 and Block6.
enum class ColorBlockType : int32_t {
  ColorBlock1 = 0,
  ColorBlock2 = 1,
  ColorBlock3 = 2,
  ColorBlock4 = 3,
  ColorBlock5 = 4,
  ColorBlock6 = 5
};

enum class LimitType : int32_t { Moves = 0, Time = 1 };

// The enumeration's own name, for messages.
template <class E>
inline constexpr std::string_view kEnumTypeName = "";
template <>
inline constexpr std::string_view kEnumTypeName<BlockType> = "BlockType";
template <>
inline constexpr std::string_view kEnumTypeName<BlockerType> = "BlockerType";
template <>
inline constexpr std::string_view kEnumTypeName<BoosterType> = "BoosterType";
template <>
inline constexpr std::string_view kEnumTypeName<ColorBlockType> = "ColorBlockType";
template <>
inline constexpr std::string_view kEnumTypeName<LimitType> = "LimitType";

// Every member in value order.
template <class E>
const std::vector<E>& EnumMembers();
template <>
const std::vector<BlockType>& EnumMembers<BlockType>();
template <>
const std::vector<BlockerType>& EnumMembers<BlockerType>();
template <>
const std::vector<BoosterType>& EnumMembers<BoosterType>();
template <>
const std::vector<ColorBlockType>& EnumMembers<ColorBlockType>();
template <>
const std::vector<LimitType>& EnumMembers<LimitType>();

// The member's name ("Block1", "Ice" ...); "?" for a value that is not a member.
std::string_view EnumName(BlockType v);
std::string_view EnumName(BlockerType v);
std::string_view EnumName(BoosterType v);
std::string_view EnumName(ColorBlockType v);
std::string_view EnumName(LimitType v);

// The member named `name` (exact, case-sensitive), or nothing.
template <class E>
std::optional<E> ParseEnum(std::string_view name) {
  for (E v : EnumMembers<E>())
    if (EnumName(v) == name) return v;
  return std::nullopt;
}

// "Block1, Block2, ..." for error messages.
template <class E>
std::string EnumNameList() {
  std::string out;
  for (E v : EnumMembers<E>()) {
    if (!out.empty()) out += ", ";
    out += EnumName(v);
  }
  return out;
}

// A block of one of the six colours (the only blocks that group by colour).
inline bool IsColorType(BlockType t) { return static_cast<int32_t>(t) >= 0 && static_cast<int32_t>(t) <= 5; }
inline BlockType BlockOfColor(ColorBlockType c) { return static_cast<BlockType>(static_cast<int32_t>(c)); }

}  // namespace pq

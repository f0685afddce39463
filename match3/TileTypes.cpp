/*
 * Turns enumeration values into names and lists their members, both from one name table per
 * enumeration. ParseEnum and EnumNameList in the header build on these two, so the tables decide
 * which names can be parsed and what a message lists.
 */
#include "match3/TileTypes.h"

namespace pq {

namespace {

// N comes from the table itself, so the range check follows its length; negatives are refused
// before the cast to size_t would make them huge.
template <class E, size_t N>
std::string_view NameIn(E v, const std::string_view (&names)[N]) {
  auto i = static_cast<int32_t>(v);
  return i >= 0 && static_cast<size_t>(i) < N ? names[i] : std::string_view("?");
}

// The position is the value: Ball is 8 and sits ninth. A new member needs its name at the index of
// its value, or later names shift.
constexpr std::string_view kBlockNames[] = {"Block1",      "Block2", "Block3", "Block4", "Block5",     "Block6",
                                            "RandomBlock", "Empty",  "Ball",   "Stone",  "Collectable"};
constexpr std::string_view kBlockerNames[] = {"None", "Ice"};
constexpr std::string_view kBoosterNames[] = {"HorizontalBomb", "VerticalBomb", "Dynamite", "ColorBomb"};
constexpr std::string_view kColorNames[] = {"ColorBlock1", "ColorBlock2", "ColorBlock3",
                                            "ColorBlock4", "ColorBlock5", "ColorBlock6"};
constexpr std::string_view kLimitNames[] = {"Moves", "Time"};

// Counts from 0 to N - 1, so the enumeration must have no gaps.
template <class E, size_t N>
std::vector<E> AllOf(const std::string_view (&)[N]) {
  std::vector<E> out;
  for (size_t i = 0; i < N; ++i) out.push_back(static_cast<E>(i));
  return out;
}

}  // namespace

std::string_view EnumName(BlockType v) { return NameIn(v, kBlockNames); }
std::string_view EnumName(BlockerType v) { return NameIn(v, kBlockerNames); }
std::string_view EnumName(BoosterType v) { return NameIn(v, kBoosterNames); }
std::string_view EnumName(ColorBlockType v) { return NameIn(v, kColorNames); }
std::string_view EnumName(LimitType v) { return NameIn(v, kLimitNames); }

template <>
const std::vector<BlockType>& EnumMembers<BlockType>() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const auto all = AllOf<BlockType>(kBlockNames);
  return all;
}
template <>
const std::vector<BlockerType>& EnumMembers<BlockerType>() {
  static const auto all = AllOf<BlockerType>(kBlockerNames);
  return all;
}
template <>
const std::vector<BoosterType>& EnumMembers<BoosterType>() {
  static const auto all = AllOf<BoosterType>(kBoosterNames);
  return all;
}
template <>
const std::vector<ColorBlockType>& EnumMembers<ColorBlockType>() {
  static const auto all = AllOf<ColorBlockType>(kColorNames);
  return all;
}
template <>
const std::vector<LimitType>& EnumMembers<LimitType>() {
  static const auto all = AllOf<LimitType>(kLimitNames);
  return all;
}

}  // namespace pq

// Small pieces shared by the match-3 template files (the board, the level popups, the level
// entry and the results), kept here so that no file carries its own copy.
#pragma once

#include "ui/UiKit.h"

namespace pq {

// Art of the four boosters, in BoosterType order.
inline constexpr const char* kBoosterSprites[4] = {"Boosters/HorizontalBomb", "Boosters/VerticalBomb",
                                                   "Boosters/Dynamite", "Boosters/ColorBomb"};

// The templates' button handlers: `method` called while `target` exists.
using uikit::On;

}  // namespace pq

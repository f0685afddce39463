// Small pieces shared by the match-3 template files (the board, the level popups, the level
// entry and the results), kept here so that no file carries its own copy.
#pragma once

#include <functional>

#include "engine/Handle.h"

namespace pq {

// Art of the four boosters, in BoosterType order.
inline constexpr const char* kBoosterSprites[4] = {"Boosters/HorizontalBomb", "Boosters/VerticalBomb",
                                                   "Boosters/Dynamite", "Boosters/ColorBomb"};

// A button handler that calls `method` while `target` exists.
template <class C>
std::function<void()> Call(C* target, void (C::*method)()) {
  auto handle = engine::MakeHandle(target);
  return [handle, method] {
    if (C* c = handle.get()) (c->*method)();
  };
}

}  // namespace pq

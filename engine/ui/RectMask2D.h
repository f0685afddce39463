// RectMask2D: clips the drawing and the hit tests of every element below it to its own
// rectangle (a scroll view's viewport carries one so that scrolled-out items cannot be tapped).
#pragma once

#include "engine/Component.h"

namespace engine::ui {

class RectMask2D : public Component {};

}  // namespace engine::ui

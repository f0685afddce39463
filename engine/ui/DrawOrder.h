// The order in which the canvases' graphics are drawn, and the UI hit test built on it.
// Draw order: root canvases by ascending sortingOrder (equal orders in tree order: the loaded
// scene, then the objects kept across loads); within a canvas, tree order: a parent before its
// children, later siblings above earlier ones. Hidden: inactive objects, objects being
// destroyed, disabled components, trees under a disabled Canvas. The hit test walks the same
// list from the top. Pointers returned are valid until the tree next changes.
#pragma once

#include <vector>

#include "engine/Math.h"

namespace engine::ui {

class Canvas;
class Graphic;

// Root canvases that are shown, bottom first.
std::vector<Canvas*> CanvasOrder();
// Every graphic that is shown, bottom first (for the renderer).
std::vector<const Graphic*> DrawList();
// The topmost graphic at `canvasPoint` that is a raycast target, contains the point (within its
// clipping) and whose canvas groups all block raycasts; nullptr when none.
Graphic* RaycastTop(Vec2 canvasPoint);

}  // namespace engine::ui

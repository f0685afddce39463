// SpriteRenderer: draws a sprite in the world, centred on its object. Its size in world units
// is the sprite's width and height divided by its pixelsPerUnit, times the object's scale.
// World sprites are drawn by ascending sortingOrder, equal orders in tree order, all below
// the canvases. sortingLayerName is kept as set by the game; ordering uses sortingOrder only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Sprite.h"

namespace engine {

class SpriteRenderer : public Component {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color = Color::white();
  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  bool flipX = false;
  bool flipY = false;

  // The sprite's size in the object's local units (before scale); (0, 0) without a sprite.
  Vec2 localSize() const;
  // World size: local size times the absolute lossy scale.
  Vec2 size() const;
  // The world-space box around the drawn sprite (rotation and scale included).
  Rect bounds() const;

  // Every shown sprite renderer with a sprite, bottom first (for the renderer and hit tests).
  static std::vector<const SpriteRenderer*> DrawList();
};

}  // namespace engine

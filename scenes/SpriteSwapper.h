// SpriteSwapper: shows one of two sprites on its object's image (an on/off switch icon).
#pragma once

#include <memory>

#include "engine/Component.h"

namespace engine {
struct Sprite;
namespace ui {
class Image;
}
}  // namespace engine

namespace pq {

class SpriteSwapper : public engine::Component {
 public:
  std::shared_ptr<engine::Sprite> enabledSprite;
  std::shared_ptr<engine::Sprite> disabledSprite;
  engine::ui::Image* image = nullptr;  // the object's own image, taken at creation

  void SetEnabled(bool spriteEnabled);
  // Shows the other sprite.
  void SwapSprite();

 protected:
  void Awake() override;
};

}  // namespace pq

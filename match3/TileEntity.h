// TileEntity: the component of every object that sits in a board cell or covers one (blocks,
// boosters, the ice). Tile objects are pooled: their look is reset whenever they are enabled
// or disabled, so a tile taken from its pool after an explosion animation comes back clean.
#pragma once

#include "engine/Component.h"
#include "engine/ui/UiEvent.h"

namespace pq {

class TileEntity : public engine::Component {
 public:
  engine::ui::UiEvent<> onSpawn;    // the spawn animation is bound here
  engine::ui::UiEvent<> onExplode;  // the explosion animation is bound here

  virtual void Spawn() { onSpawn.Invoke(); }
  virtual void Explode() { onExplode.Invoke(); }

 protected:
  void OnEnable() override { ResetLook(); }
  void OnDisable() override { ResetLook(); }

 private:
  // Sprite alpha 1, local scale 1, no local rotation.
  void ResetLook();
};

}  // namespace pq

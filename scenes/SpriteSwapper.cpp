/*
 * Switches the object's image between two sprites, either to a given state or to the opposite of
 * what it shows.
 */
#include "scenes/SpriteSwapper.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"

namespace pq {

void SpriteSwapper::Awake() { image = GetComponent<engine::ui::Image>(); }

void SpriteSwapper::SetEnabled(bool spriteEnabled) {
  if (image) image->sprite = spriteEnabled ? enabledSprite : disabledSprite;
}

void SpriteSwapper::SwapSprite() {
  if (!image) return;
  // The sprite shown is the only state: anything other than enabledSprite, even no sprite, changes
  // to enabledSprite.
  image->sprite = image->sprite == enabledSprite ? disabledSprite : enabledSprite;
}

}  // namespace pq

/*
 * Switches a star's flag and sprite together; the flag changes even without an image.
 */
#include "match3/ProgressStar.h"

namespace pq {

void ProgressStar::Awake() {
  if (auto* i = image.get()) i->sprite = offSprite;
}

void ProgressStar::Deactivate() {
  active_ = false;
  if (auto* i = image.get()) i->sprite = offSprite;
}

void ProgressStar::Activate() {
  active_ = true;
  if (auto* i = image.get()) i->sprite = onSprite;
}

}  // namespace pq

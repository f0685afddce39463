/*
 * Finds the image on its own object at start; without one nothing is changed.
 */
#include "ui/StatisticsIcon.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"

namespace pq {

void StatisticsIcon::Start() {
  Icon = GetComponent<engine::ui::Image>();
  if (!Icon) return;
  Icon->raycastTarget = false;
  Icon->SetEnabled(false);
}

}  // namespace pq

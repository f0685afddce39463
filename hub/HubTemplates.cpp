#include "hub/HubTemplates.h"

#include "engine/Resources.h"
#include "hub/TaskShopTemplates.h"

namespace pq {

void RegisterHubTemplates(engine::Resources& resources) {
  // Each screen of the folder registers its templates here.
  RegisterTaskShopTemplates(resources);
}

}  // namespace pq

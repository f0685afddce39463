#include "hub/HubTemplates.h"

#include "engine/Resources.h"
#include "hub/LuckyChestTemplates.h"

namespace pq {

void RegisterHubTemplates(engine::Resources& resources) {
  // each screen of the folder registers its template here
  RegisterLuckyChestTemplates(resources);
}

}  // namespace pq

#include "hub/HubTemplates.h"

#include "engine/Resources.h"
#include "hub/SettingsTemplates.h"

namespace pq {

void RegisterHubTemplates(engine::Resources& resources) {
  (void)resources;  // each screen of the folder registers its template here
  RegisterSettingsTemplates(resources);
}

}  // namespace pq

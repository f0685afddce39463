#include "hub/HubTemplates.h"

#include "engine/Resources.h"
#include "hub/AccountTemplates.h"
#include "hub/LuckyChestTemplates.h"
#include "hub/SettingsTemplates.h"
#include "hub/TaskShopTemplates.h"
#include "hub/WebPopupTemplate.h"

namespace pq {

void RegisterHubTemplates(engine::Resources& resources) {
  // Each screen of the folder registers its templates here.
  RegisterLuckyChestTemplates(resources);
  RegisterTaskShopTemplates(resources);
  RegisterSettingsTemplates(resources);
  RegisterAccountTemplates(resources);
  RegisterWebPopupTemplate(resources);
}

}  // namespace pq

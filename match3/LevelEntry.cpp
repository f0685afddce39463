/*
 * Picks the popup that greets a player heading into a level. The lives check comes before the file
 * lookup, so a player without lives gets the lives popup even for a level that has no file. The
 * automatic offer joins the same path with the player's passLevel and differs only in how a
 * missing level is reported.
 */
#include "match3/LevelEntry.h"

#include <string>

#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "framework/LangManager.h"
#include "match3/FileUtils.h"
#include "match3/Match3Services.h"
#include "match3/StartGamePopup.h"
#include "scenes/AlertPopup.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"

namespace pq {

LevelScene* LevelEntry::FindHost() {
  engine::GameObject* go = engine::GameObject::Find("LevelScene");
  return go ? go->GetComponent<LevelScene>() : nullptr;
}

void LevelEntry::Offer(LevelScene& host, int32_t numLevel, MissingLevel missing) {
  Match3Services& services = Match3Services::Current();
  auto user = services.userManager();
  if (!user) return;
  if (user->life < 1) {
    host.OpenPopup<Popup>("Popups/BuyLivesPopup");
    return;
  }
  // The lookup uses the number LevelFile returns, while the popup below receives the plain
  // numLevel; keep the two apart.
  if (FileUtils::FileExists("Levels/" + std::to_string(StartGamePopup::LevelFile(numLevel)))) {
    host.OpenPopup<StartGamePopup>("Popups/StartGamePopup",
                                   [numLevel](StartGamePopup* popup) { popup->LoadLevelData(numLevel); });
    return;
  }
  if (missing == MissingLevel::Alert)
    host.OpenPopup<AlertPopup>("Popups/AlertPopup", [](AlertPopup* alert) { alert->SetText(kMissingLevelText); });
  else
    services.ShowPrompt(LangManager::GetInstance().UpdateLang(10002), false);
}

void LevelEntry::OfferNextLevel() {
  LevelScene* host = FindHost();
  auto user = Match3Services::Current().userManager();
  if (!host || !user) return;
  Offer(*host, user->passLevel, MissingLevel::Prompt);
}

}  // namespace pq

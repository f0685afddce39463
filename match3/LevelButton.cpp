/*
 * Looks up the host scene and the user manager, does nothing if either is absent, and otherwise
 * offers the user's current passLevel.
 */
#include "match3/LevelButton.h"

#include "core/UserManager.h"
#include "match3/LevelEntry.h"
#include "match3/Match3Services.h"
#include "ui/LevelScene.h"

namespace pq {

void LevelButton::OnButtonPressed() {
  LevelScene* host = LevelEntry::FindHost();
  if (!host) return;
  auto user = Match3Services::Current().userManager();
  if (!user) return;
  numLevel = user->passLevel;
  LevelEntry::Offer(*host, numLevel, LevelEntry::MissingLevel::Alert);
}

}  // namespace pq

/*
 * Walks the player through cancelling the account: a warning behind a countdown, then a
 * confirmation. Start fills the texts and launches ReadyCancell, CdOver uncovers the continue
 * button, OnContinue swaps the pages, and OnVerify sends the request and closes the popup on
 * either answer.
 */
#include "hub/CancellPopup.h"

#include <nlohmann/json.hpp>

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"

namespace pq {

namespace {

std::string Lang(int id) { return LangManager::GetInstance().UpdateLang(id); }

}  // namespace

void CancellPopup::Start() {
  Popup::Start();
  UpdateLang();
  StartRoutine(ReadyCancell());
}

void CancellPopup::UpdateLang() {
  if (title) title->text = Lang(1061);
  if (cancellTip) cancellTip->text = Lang(1062);
  // The same text serves the countdown and the button, so the cover reads like the caption with
  // the seconds added.
  cdTip = Lang(1063);
  if (continueText) continueText->text = Lang(1063);
  if (verifyText) verifyText->text = Lang(1067);
  GameRoot* root = GameRoot::Instance;
  const std::string name = root && root->userManager ? root->userManager->userName : "";
  if (verifyTip) verifyTip->text = Lang(1065) + name + Lang(1066);
}

// With `cd` at 5 it writes "(5s)" down to "(0s)" and waits five times; at zero or less it goes
// straight to CdOver.
engine::Routine CancellPopup::ReadyCancell() {
  // One pass a second, as long as the countdown lasts.
  while (true) {
    if (cdTime) cdTime->text = cdTip + "(" + std::to_string(cd) + "s)";
    if (cd <= 0) break;
    co_await engine::WaitForSeconds{1};
    --cd;
  }
  CdOver();
}

void CancellPopup::CdOver() {
  if (cdTime)
    if (engine::GameObject* cover = cdTime->gameObject()->parent()) cover->SetActive(false);
  // The caption waits beneath the cover unshown, so that its text and the countdown's are
  // never drawn over each other.
  if (continueText) continueText->gameObject()->SetActive(true);
}

void CancellPopup::OnContinue() {
  if (title) title->text = Lang(1064);
  if (readyCamcellPanel) readyCamcellPanel->SetActive(false);
  if (!verifyCancellPanel) return;
  verifyCancellPanel->SetActive(true);
  auto* group = verifyCancellPanel->GetComponent<engine::ui::CanvasGroup>();
  if (!group) group = verifyCancellPanel->AddComponent<engine::ui::CanvasGroup>();
  // Made transparent before the fade, so the page does not flash at full strength.
  group->alpha = 0;
  engine::ui::TweenFade(group, 1, 0.3f);
}

void CancellPopup::OnVerify() {
  GameRoot* root = GameRoot::Instance;
  if (!root || verifying_) return;
  // Never reset, since either answer closes the popup; a second tap meanwhile sends nothing.
  verifying_ = true;
  auto self = engine::MakeHandle(this);
  auto done = [self] {
    if (CancellPopup* p = self.get()) p->Close();
  };
  root->Cancellation(done, done);
}

void CancellPopup::Describe(nlohmann::json& out) const {
  out["cd"] = cd;
  out["verifying"] = verifyCancellPanel && verifyCancellPanel->activeSelf();
}

}  // namespace pq

/*
 * Shows two conditions, a login and a number of lucky wheel spins, and unlocks the activate button
 * once the server reports both as met. Init asks for the figures and applies them to the rows; the
 * Go buttons lead to the popup where a condition can be met. OnActivate fetches an address and
 * opens the page in a browser or in the web popup. Answers arrive later, so each callback looks up
 * the popup, user and scene again.
 */
#include "hub/PayPalPopup.h"

#include <nlohmann/json.hpp>

#include "core/ActivationInfo.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "platform/DesktopHelper.h"
#include "ui/AnimatedButton.h"
#include "ui/SceneBase.h"

namespace pq {

namespace {

std::string Lang(int id) { return LangManager::GetInstance().UpdateLang(id); }

UserManager* User() { return GameRoot::Instance ? GameRoot::Instance->userManager.get() : nullptr; }

}  // namespace

void PayPalPopup::Start() {
  Popup::Start();
  Init();
  Anima();
}

AnimatedButton* PayPalPopup::ActiveButton() const { return active ? active->GetComponent<AnimatedButton>() : nullptr; }

// The button is locked before the request and only the answer unlocks it, so it stays locked when
// the request fails or no GameRoot exists. The answer only turns marks on and Go buttons off,
// never back, so the rows must start out as not completed.
void PayPalPopup::Init() {
  if (AnimatedButton* button = ActiveButton()) button->interactable = false;
  UpdateLang();  // the captions while the conditions are on their way
  GameRoot* root = GameRoot::Instance;
  if (!root) return;
  auto self = engine::MakeHandle(this);
  root->GetActivationInfo(
      [self] {
        PayPalPopup* popup = self.get();
        UserManager* user = User();
        if (!popup || !user || !user->activationInfo) return;
        const ActivationInfo& info = *user->activationInfo;
        const bool login = info.GetLoginState();
        const bool lucky = info.GetLuckyState();
        if (login) {
          if (popup->completeIcon1) popup->completeIcon1->SetActive(true);
          if (popup->goBtn1) popup->goBtn1->SetActive(false);
        }
        if (lucky) {
          if (popup->completeIcon2) popup->completeIcon2->SetActive(true);
          if (popup->goBtn2) popup->goBtn2->SetActive(false);
        }
        if (login && lucky) {
          if (popup->activeBtnBG && popup->canActiveSP) popup->activeBtnBG->sprite = popup->canActiveSP;
          if (AnimatedButton* button = popup->ActiveButton()) button->interactable = true;
        }
        // The second pass fills in the spin count, which the first had to leave out.
        popup->UpdateLang();
      },
      nullptr);
}

void PayPalPopup::UpdateLang() {
  UserManager* user = User();
  if (title) title->text = Lang(1051);
  if (tip) tip->text = Lang(1052);
  if (task1Text) task1Text->text = Lang(1053);
  // The spin count waits for the server's figures: no made-up progress meanwhile.
  if (task2Text && user && user->activationInfo) {
    // With 5 spins required and 3 done, the text is the first phrase, 5, the second phrase, then
    // "(3/5)".
    const ActivationInfo& info = *user->activationInfo;
    task2Text->text = Lang(1054) + std::to_string(info.requireBigTurntable) + Lang(1055) + "(" +
                      std::to_string(info.currentBigTurntable) + "/" + std::to_string(info.requireBigTurntable) + ")";
  }
  if (go1) go1->text = Lang(1056);
  if (go2) go2->text = Lang(1056);
  if (activeText) activeText->text = Lang(1057);
}

void PayPalPopup::Anima() {
  for (engine::GameObject* g : {active, close})
    if (g) g->transform.localScale = {0, 0, 1};
  for (engine::ui::CanvasGroup* g : {task1, task2})
    if (g) g->alpha = 0;
  // The starting values are set above, before the tweens exist, so nothing flashes at full size.
  // The rows fade in over the first 0.3 s; the buttons grow from 0.18 s to 0.48 s.
  auto sequence = engine::MakeSequence(gameObject());
  for (engine::ui::CanvasGroup* g : {task1, task2})
    if (g) sequence->Insert(0, engine::ui::TweenFade(g, 1, 0.3f));
  for (engine::GameObject* g : {active, close})
    if (g) sequence->Insert(0.18f, engine::TweenScale(g, 1.0f, 0.3f));
}

// The scene is read before Close, while this popup still holds it. Without a scene the popup just
// closes.
void PayPalPopup::GoAccount() {
  if (SceneBase* scene = parentScene.get()) scene->OpenPopup<Popup>("Popups/AccountPopup");
  Close();
}

void PayPalPopup::GoLucky() {
  if (SceneBase* scene = parentScene.get()) scene->OpenPopup<Popup>("Popups/LuckyPopup");
  Close();
}

void PayPalPopup::OnActivate() {
  UserManager* user = User();
  GameRoot* root = GameRoot::Instance;
  if (!user || !root) return;
  // Set before the request, so the flag stays on even if no address comes back.
  user->isActivation = true;
  auto self = engine::MakeHandle(this);
  // The scene outlives this popup, which closes before the page opens.
  engine::Handle<SceneBase> scene = parentScene;
  root->GetWeb([self, scene](const std::string& url) {
    if (PayPalPopup* popup = self.get()) popup->Close();
    UserManager* u = User();
    // Type 1 hands the address to the desktop helper. Any other type, or a missing user, opens the
    // web popup, which isn't given the address here; that branch needs the scene to be alive.
    if (u && u->webViewType == 1) {
      DesktopHelper::Instance().OpenUrl(url);
    } else if (SceneBase* s = scene.get()) {
      s->OpenPopup<Popup>("Popups/WebPopup");
    }
  });
}

void PayPalPopup::Describe(nlohmann::json& out) const {
  const AnimatedButton* button = ActiveButton();
  // Reads the button itself, so it is false before the answer and when the button is missing.
  out["canActivate"] = button && button->interactable;
}

}  // namespace pq

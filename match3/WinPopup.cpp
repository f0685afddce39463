/*
 * Drives the won level's popup from its start step to the return home. SetStars dims the stars
 * that were not earned; OnDouble chains an advert, a server call and a count-up; OnClsoe leaves
 * for the home scene. The doubled flag ties the last two together, since it suppresses the closing
 * advert.
 */
#include "match3/WinPopup.h"

#include <string>

#include "ads/KoraAdsManager.h"
#include "core/UserManager.h"
#include "engine/Tween.h"
#include "framework/LangManager.h"
#include "match3/Match3Services.h"
#include "scenes/Transition.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

// Gives 0 without a user manager, which leads to no interstitial in either Start or OnClsoe.
int32_t PassLevel() {
  auto user = Match3Services::Current().userManager();
  return user ? user->passLevel : 0;
}

void Grey(const engine::Handle<engine::ui::Image>& star, const std::shared_ptr<engine::Sprite>& sprite) {
  if (engine::ui::Image* image = star.get()) image->sprite = sprite;
}

void Stop(const engine::Handle<engine::GameObject>& effect) {
  if (engine::GameObject* go = effect.get()) go->SetActive(false);
}

void Show(const engine::Handle<engine::GameObject>& go, bool shown) {
  if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

}  // namespace

void WinPopup::Start() {
  // Later levels earn an interstitial as soon as the win is shown.
  if (PassLevel() > 10) KoraAdsManager::ShowInterstitialAd();
  if (engine::ui::Text* t = yourScoreText.get()) uikit::Localize(t, 1131);
  if (engine::ui::Text* t = noThanksText.get()) uikit::Localize(t, 1132);
}

void WinPopup::SetStars(int32_t stars) {
  if (stars < 0 || stars > 2) return;  // three stars (or an unknown count): all stay lit
  Grey(star3, disabledStarSprite);
  Stop(star3Particles);
  Stop(star3WhiteParticles);
  // Works down from the third star: 1 star dims the third and second, 0 dims all three.
  if (stars <= 1) {
    Grey(star2, disabledStarSprite);
    Stop(star2Particles);
    Stop(star2WhiteParticles);
  }
  if (stars == 0) {
    Grey(star1, disabledStarSprite);
    Stop(star1Particles);
    Stop(star1WhiteParticles);
  }
}

void WinPopup::OnDouble() {
  // The advert and the server may answer when the popup is already gone, so each step checks the
  // handle first.
  auto self = engine::MakeHandle(this);
  KoraAdsManager::ShowRewardAd(
      [self] {
        if (!self.alive()) return;
        Match3Services::Current().GetDoubleReward([self](int32_t reward) {
          WinPopup* popup = self.get();
          if (!popup) return;
          auto label = popup->addGold;
          // Counts the label up from 0 again; the cast drops the fraction, so 12.9 shows as +12.
          engine::TweenFloat(popup->gameObject(), 0.0f, static_cast<float>(reward), kCountUpSeconds, [label](float v) {
            if (engine::ui::Text* t = label.get()) t->text = "+" + std::to_string(static_cast<int32_t>(v));
          });
          Show(popup->okBtn, true);
          Show(popup->doubleBtn, false);
          Show(popup->closeBtn, false);
          popup->isDouble = true;
        });
      },
      [](KoraAdError) { Match3Services::Current().ShowSmallTip(10003); });
}

void WinPopup::OnClsoe() {
  // Early levels show an interstitial every other level, unless the player just watched one.
  const int32_t passLevel = PassLevel();
  // From 0 to 9 this picks 1, 3, 5, 7 and 9; Start covers levels above 10, so at 10 neither
  // applies.
  if (passLevel <= 9 && passLevel % 2 != 0 && !isDouble) KoraAdsManager::ShowInterstitialAd();
  Transition::LoadLevel("HomeScene", 1, engine::Color::black());
}

}  // namespace pq

/*
 * Adds an advert request and the score caption to the base popup's start, and leaves for the home
 * scene on exit.
 */
#include "match3/LosePopup.h"

#include "ads/KoraAdsManager.h"
#include "framework/LangManager.h"
#include "scenes/Transition.h"
#include "ui/UiKit.h"

namespace pq {

void LosePopup::Start() {
  EndGamePopup::Start();
  KoraAdsManager::ShowInterstitialAd();
  if (auto* text = yourScoreText.get()) uikit::Localize(text, 1131);
}

void LosePopup::OnExitButtonPressed() { Transition::LoadLevel("HomeScene", 1.0f, engine::Color::black()); }

}  // namespace pq

// WinPopup ("Popups/WinPopup"): the popup of a won level. The match-3 scene fills it in its
// opened callback (stars, level, score, goals, the coins and diamonds counting up); the
// player may double the coins by watching an advert, then leaves for the home scene.
// Offered (double and close shown) -> Doubled (isDouble, only OK shown).
// It has its own start step, so the base never invokes onOpen for it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/EndGamePopup.h"

namespace pq {

class WinPopup : public EndGamePopup {
 public:
  static constexpr float kCountUpSeconds = 0.5f;

  engine::Handle<engine::ui::Image> star1, star2, star3;
  engine::Handle<engine::GameObject> star1Particles, star1WhiteParticles;
  engine::Handle<engine::GameObject> star2Particles, star2WhiteParticles;
  engine::Handle<engine::GameObject> star3Particles, star3WhiteParticles;
  std::shared_ptr<engine::Sprite> disabledStarSprite;  // the look of a star not earned
  engine::Handle<engine::ui::Text> addGold;            // "+" and the coins won
  engine::Handle<engine::ui::Text> addDiamond;         // "+" and the diamonds won
  engine::Handle<engine::GameObject> okBtn;            // shown once the reward was doubled
  engine::Handle<engine::GameObject> doubleBtn;
  engine::Handle<engine::GameObject> closeBtn;
  engine::Handle<engine::ui::Text> yourScoreText;
  engine::Handle<engine::ui::Text> noThanksText;
  bool isDouble = false;

  // Greys the stars not earned (0, 1 or 2) and stops their sparkles; other values keep all.
  void SetStars(int32_t stars);
  // Rewarded advert, then the server's doubled reward counted up on addGold.
  void OnDouble();
  // Back to the home scene (an interstitial first on some levels, see the .cpp).
  void OnClsoe();
  void OnBack() override { OnClsoe(); }  // as its close button: home

 protected:
  void Start() override;
};

}  // namespace pq

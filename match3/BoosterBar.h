// BoosterBar: the four purchasable-booster buttons of the match-3 screen and the booster mode
// they start. A button shows the player's count of its prop. Pressed with some in stock, it
// dims the screen with the booster's name and waits for a cell: a plain cell gets the booster
// at once and the use is reported to the server (GameRoot.GetUseProp); a tap beside the board
// gives up without using it. Pressed with none in stock, it opens the booster shop.
//
// Lifetime: a member of GameScene, which it refers to. The overlay's tweens belong to the
// overlay's objects.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Handle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/BuyBoosterButton.h"

namespace pq {

class GameScene;
struct BoardTap;

class BoosterBar {
 public:
  static constexpr int32_t kFirstPropId = 10001;  // buttons 1 ... 4 show props 10001 ... 10004

  explicit BoosterBar(GameScene& scene) : scene_(scene) {}

  // ---- designer data (set by the scene's template) ----
  // One button per booster kind, in BoosterType order.
  std::array<engine::Handle<BuyBoosterButton>, 4> buttons;
  engine::Handle<engine::ui::Image> ingameBoosterPanel;  // dims the screen while a booster waits
  engine::Handle<engine::ui::Text> ingameBoosterText;    // the waiting booster's name

  // ---- booster mode ----
  bool boosterMode = false;
  engine::Handle<BuyBoosterButton> currentBoosterButton;

  // Hides the buttons of boosters the level does not offer; the others show the player's count.
  void ShowAmounts();
  void OnButtonPressed(BuyBoosterButton* button);
  // A tap in booster mode.
  void Place(const BoardTap& tap);

 private:
  void FadeInOverlay();
  void FadeOutOverlay();

  GameScene& scene_;
  int32_t overlayTweenId_ = 0;
};

}  // namespace pq

// NoMovesOrTimePopup ("Popups/NoMovesOrTimePopup"): the offer made when a level runs out of
// moves or time: continue for diamonds or after an advert, or give up (the lose popup).
// The match-3 scene calls SetGameScene in its opened callback, before the popup starts; the
// scene must outlive the popup (it is the popup's host), but every use checks it anyway.
#pragma once

#include <memory>

#include "engine/Handle.h"
#include "engine/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/AnimatedButton.h"
#include "ui/Popup.h"

namespace pq {

class GameScene;

class NoMovesOrTimePopup : public Popup {
 public:
  static constexpr int32_t kPayWithDiamonds = 4;  // purchase types of a continuation
  static constexpr int32_t kPayWithAdvert = 1;

  engine::Handle<engine::ui::Text> diamond;     // the player's diamonds
  engine::Handle<engine::ui::Text> title1Text;  // headline
  engine::Handle<engine::ui::Text> title2Text;  // offer line
  engine::Handle<engine::ui::Text> ad;          // "watched/maximum" continuation adverts
  engine::Handle<engine::ui::Text> diaPrice;    // diamond price of a continuation
  engine::Handle<AnimatedButton> adBtn;
  engine::Handle<AnimatedButton> diaBtn;
  engine::Handle<GameScene> gameScene;
  engine::Handle<engine::ui::Image> adBtnBg;
  std::shared_ptr<engine::Sprite> noSp;  // the advert button once no advert is left
  engine::Handle<engine::ui::Image> cenIcon;
  std::shared_ptr<engine::Sprite> noTimeSp;  // the central picture of the out-of-time offer

  // Stores the scene and picks the moves or the time wording.
  void SetGameScene(GameScene* scene);
  void OnDiamond();
  void OnAd();
  void OnClose();
  void OnBack() override { OnClose(); }  // as its close button: the offer is declined

 protected:
  void Awake() override {}
  void Start() override;
};

}  // namespace pq

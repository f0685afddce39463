// LuckyPopup ("Popups/LuckyPopup"): the lucky wheel. Each spin is paid by a rewarded advert;
// the server draws the prize, the wheel turns for five seconds onto it, the reward popup
// shows the gain, and the spin button rests for the wheel's pause (CDTime::luckyCD, 15 s)
// before the next spin. Slot i shows item i of the player state's wheel list.
//
// Slot layout: the wheel turns counter-clockwise by its angle, and a turn of 45 × id to
// 45 × id + 44 degrees must put the item with that id under the pointer at the top, so slot
// i spans 45 × i to 45 × (i + 1) degrees clockwise from the top of the unturned wheel.
//
// Lifetime: its routines (the pause display, the spin) stop when the popup closes; the pause
// itself runs on in CDTime and shows again when the wheel is reopened.
#pragma once

#include <memory>
#include <vector>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "ui/Popup.h"

namespace engine {
struct Sprite;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class AnimatedButton;
class UserManager;

class LuckyPopup : public Popup {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kPauseSeconds = 15;
  static constexpr float kSpinSeconds = 5;

  std::vector<engine::Handle<engine::GameObject>> itemList;  // the prize slots, in slot order
  std::vector<engine::Handle<engine::ui::Text>> numList;     // the amount on each slot
  std::vector<engine::Handle<engine::ui::Image>> iconList;   // the icon of each slot
  engine::Handle<engine::ui::Text> ads;                      // "spins/max" or the pause ("15s")
  engine::Handle<engine::ui::Image> btnBG;                   // the spin button's background
  std::vector<std::shared_ptr<engine::Sprite>> spList;       // 0 ready, 1 unavailable
  engine::Handle<engine::GameObject> luckyPanel;             // the turning wheel
  engine::Handle<engine::GameObject> getBtn;                 // the spin button (AnimatedButton, CanvasGroup)
  engine::Handle<engine::GameObject> closeBtn;               // the close button (Button, CanvasGroup)
  std::shared_ptr<UserManager> userManager;

  void Init();
  void Anima();
  void OnPlay();
  engine::Routine ReadyPlay(int id);
  engine::Routine CheckIsInCD();
  void CheckIsMax();

  // The wheel's angle and the slot whose middle is nearest the pointer (-1 without slots).
  float WheelAngle() const;
  int PointerSlot() const;
  // The back key closes the wheel as its close button does, which is out of use while the
  // wheel turns: the prize is paid by then, and the reward popup and the pause must follow.
  void OnBack() override {
    if (!spinning_) Close();
  }
  // Adds "wheelAngle", "pointerSlot" and "spinning" to the automation tree.
  void Describe(nlohmann::json& out) const override;

 protected:
  void Awake() override;

 private:
  void SetSpinButton(bool ready);
  void ShowCount();
  void SetCloseButton(float alpha, bool interactable);

  engine::RoutineId cdRoutine_ = 0;
  bool spinning_ = false;
};

}  // namespace pq

// CongratulationsPopup ("Popups/CongratulationsPopup"): the reward popup every economy
// screen opens after a gain. Init(num, type, ac) shows "+num" with the icon of the reward
// type (1 coins; 2, 5 diamonds; 4, 6 lives; any other keeps the template's own icon).
// OK sounds the reward, runs `ac`, announces the player state (so a top bar shows the reward
// counted in), and closes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/Popup.h"

namespace engine {
struct Sprite;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class CongratulationsPopup : public Popup {
 public:
  engine::ui::Text* title = nullptr;
  engine::ui::Text* awardNum = nullptr;
  engine::ui::Image* awardIcon = nullptr;
  // Icons by index: 0 coins, 1 lives, 2 diamonds (filled by the template).
  std::vector<std::shared_ptr<engine::Sprite>> spList;
  engine::ui::Button* okBtn = nullptr;

  void Init(int num, int type, std::function<void()> ac);
  // As OK: the reward's follow-up runs too.
  void OnBack() override;
};

}  // namespace pq

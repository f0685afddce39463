// PayPalPopup ("Popups/PayPalPopup"): the gift card's conditions (an account signed in, a
// number of wheel spins) with their progress, as the server reports them. Each unmet
// condition has a "Go" button to the screen that fulfils it (the account popup, the wheel);
// once both are met the activate button marks the card activated and opens the gift page: in
// the system browser when the server's webViewType is 1, else in the in-game web page.
// The activate button stays disabled until the conditions have arrived and both are met.
// The fields are wired by the template and live as long as the popup.
#pragma once

#include <memory>

#include "ui/Popup.h"

namespace engine {
struct Sprite;
namespace ui {
class CanvasGroup;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class AnimatedButton;

class PayPalPopup : public Popup {
 public:
  engine::ui::Text* title = nullptr;
  engine::ui::Text* tip = nullptr;
  engine::ui::Text* task1Text = nullptr;
  engine::ui::Text* task2Text = nullptr;
  engine::ui::Text* go1 = nullptr;
  engine::ui::Text* go2 = nullptr;
  engine::ui::Text* activeText = nullptr;
  engine::GameObject* active = nullptr;  // the activate button (AnimatedButton)
  engine::GameObject* close = nullptr;
  engine::ui::CanvasGroup* task1 = nullptr;
  engine::ui::CanvasGroup* task2 = nullptr;
  engine::GameObject* goBtn1 = nullptr;
  engine::GameObject* goBtn2 = nullptr;
  engine::GameObject* completeIcon1 = nullptr;
  engine::GameObject* completeIcon2 = nullptr;
  engine::ui::Image* activeBtnBG = nullptr;
  std::shared_ptr<engine::Sprite> canActiveSP;

  void Init();
  void UpdateLang();
  void Anima();
  void GoAccount();
  void GoLucky();
  void OnActivate();

  void Describe(nlohmann::json& out) const override;

 protected:
  void Start() override;

 private:
  AnimatedButton* ActiveButton() const;
};

}  // namespace pq

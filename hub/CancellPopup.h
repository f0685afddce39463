// CancellPopup ("Popups/CancellPopup"): the cancellation of the player's account, in two pages.
// The first holds the warning, and its continue button stays covered by a countdown of `cd`
// seconds so that the warning is read; the second asks for confirmation with the player's name.
// Confirming cancels the account through GameRoot::Cancellation, which starts a fresh guest;
// the popup closes on the server's answer, whatever it is.
// The fields are wired by the template and live as long as the popup; the countdown stops
// with it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Routine.h"
#include "ui/Popup.h"

namespace engine::ui {
class Text;
}  // namespace engine::ui

namespace pq {

class CancellPopup : public Popup {
 public:
  engine::ui::Text* title = nullptr;
  engine::ui::Text* cancellTip = nullptr;
  std::string cdTip;
  engine::ui::Text* cdTime = nullptr;  // its parent covers the continue button
  engine::ui::Text* continueText = nullptr;
  engine::ui::Text* verifyText = nullptr;
  engine::ui::Text* verifyTip = nullptr;
  engine::GameObject* readyCamcellPanel = nullptr;
  engine::GameObject* verifyCancellPanel = nullptr;
  std::int32_t cd = 5;  // the template sets the seconds to wait

  void UpdateLang();
  engine::Routine ReadyCancell();
  void CdOver();
  void OnContinue();
  void OnVerify();

  void Describe(nlohmann::json& out) const override;

 protected:
  void Start() override;

 private:
  bool verifying_ = false;  // the cancellation is on its way
};

}  // namespace pq

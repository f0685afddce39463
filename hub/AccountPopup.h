// AccountPopup ("Popups/AccountPopup"): who the player is. A guest sees the UID and the sign-in
// buttons (Google; the Apple one stays hidden on this platform); a player whose account is
// bound sees the avatar, the name and the UID, and may go on to cancel the account. Signing in
// with Google binds the guest to that account on the server (GameRoot::UserLogin); the privacy
// link opens the configured page in the system browser. The banner advert is hidden while the
// popup is open.
//
// GameRoot's account cancellation refreshes an open copy through CheckLoginState (reached by
// name, "AccountPopup(Clone)", through the root's Screens::checkLoginState hook).
// The fields are wired by the template and live as long as the popup.
#pragma once

#include <memory>
#include <string>

#include "ui/Popup.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace pq {

class UserManager;

class AccountPopup : public Popup {
 public:
  engine::ui::Text* title = nullptr;
  engine::ui::Text* unloginUID = nullptr;
  engine::ui::Text* loginedUID = nullptr;
  engine::GameObject* cancellBtn = nullptr;
  engine::ui::Text* cancellText = nullptr;
  engine::ui::Text* privacyText = nullptr;
  engine::ui::Text* userName = nullptr;
  engine::GameObject* unloginPanel = nullptr;
  engine::GameObject* loginedPanel = nullptr;
  engine::GameObject* appleBtn = nullptr;
  engine::GameObject* avatar = nullptr;
  engine::ui::Image* userAvatar = nullptr;
  engine::GameObject* btns = nullptr;
  std::string privacyURL;
  std::shared_ptr<UserManager> userManager;

  void UpdateLang();
  void CheckLoginState();
  void LoginedAnima();
  void UnLoginAnima();
  void OnGoogle();
  void OnCancell();
  void OnPrivacy();

  void Describe(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace pq

// SettingsPopup ("Popups/SettingsPopup", opened from the home scene): the sound and music
// switches (sliders of the values 0 and 1), the language list (0 English, 1 Simplified
// Chinese, 2 Traditional Chinese) and "Like", which opens the game's store page. Each choice
// is stored when it is made; the sound switches reach the sound manager on Save (the close
// button). A new language is announced at once, so every text on screen follows it.
// The fields are wired by the template and live as long as the popup.
#pragma once

#include <cstdint>

#include "engine/Handle.h"
#include "ui/Popup.h"

namespace engine {
class Transform;
namespace ui {
class CanvasGroup;
class Dropdown;
class Slider;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class SettingsPopup : public Popup {
 public:
  engine::ui::Slider* soundSlider = nullptr;
  engine::ui::Slider* musicSlider = nullptr;
  engine::ui::Dropdown* langDrop = nullptr;
  engine::ui::Text* title = nullptr;
  engine::ui::Text* langText = nullptr;
  engine::ui::Text* likeText = nullptr;
  engine::GameObject* arrow = nullptr;
  engine::GameObject* likeBtnTrans = nullptr;
  engine::GameObject* closeBtnTrans = nullptr;
  engine::ui::CanvasGroup* soundIcon = nullptr;
  engine::ui::CanvasGroup* musicIcon = nullptr;

  int32_t currentAvatar = 0;  // kept for "avatar_selected"; nothing here changes it
  int32_t currentSound = 0;
  int32_t currentMusic = 0;
  int32_t currentNotifications = 0;  // kept for "notifications_enabled"

  void UpdateLang();
  void Anima();
  void OnSoundSliderValueChanged();
  void OnMusicSliderValueChanged();
  void OnLangValueChanged(int index);
  // The arrow points down while the list is closed and is mirrored while it is open.
  void ArrowSel();
  void ArrowDeSel();
  void OnLike();
  void OnSaveButtonPressed();
  // The back key saves as the close button does.
  void OnBack() override { OnSaveButtonPressed(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update(const engine::Time&) override;

 private:
  bool listShown_ = false;  // the language list was open on the last frame
};

}  // namespace pq

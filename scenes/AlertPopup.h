// AlertPopup ("Popups/AlertPopup"): a short notice with a title, a body and two buttons
// that both close it (the level button's "This level does not exist.").
#pragma once

#include <string>

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "ui/Popup.h"

namespace pq {

class AlertPopup : public Popup {
 public:
  engine::Handle<engine::ui::Text> titleText;
  engine::Handle<engine::ui::Text> bodyText;

  void SetTitle(const std::string& text);
  void SetText(const std::string& text);
  void OnButtonPressed();
  void OnCloseButtonPressed();
};

}  // namespace pq

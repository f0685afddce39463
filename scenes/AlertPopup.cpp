/*
 * Writes the notice's texts through handles, so a call made after a text object is gone does
 * nothing.
 */
#include "scenes/AlertPopup.h"

namespace pq {

void AlertPopup::SetTitle(const std::string& text) {
  if (engine::ui::Text* t = titleText.get()) t->text = text;
}

void AlertPopup::SetText(const std::string& text) {
  if (engine::ui::Text* t = bodyText.get()) t->text = text;
}

void AlertPopup::OnButtonPressed() { Close(); }

void AlertPopup::OnCloseButtonPressed() { Close(); }

}  // namespace pq

// RetryPopup ("Popups/RetryPopup"): the network-error popup with a Retry button, and the
// prompt that shows a message with only a close button. The server facade opens it on the
// "LevelScene" host and calls RetryInit or PromptInit in the opened callback.
// It has its own enable step (the title and button texts), so it never looks up an
// animator and is removed at once when it closes.
#pragma once

#include <functional>
#include <string>

#include "ui/Popup.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace pq {

class AnimatedButton;

class RetryPopup : public Popup {
 public:
  engine::ui::Text* title = nullptr;
  engine::ui::Text* tip = nullptr;
  engine::ui::Text* btnText = nullptr;  // the label of the retry button
  AnimatedButton* btn = nullptr;        // retry: animated, so a double tap sends the request once
  engine::ui::Button* closeBtn = nullptr;

  // An error with a Retry button: Retry runs `func` and closes; close quits the application
  // when isQuit is true, else closes.
  void RetryInit(const std::string& str, std::function<void()> func, bool isQuit);
  // A message without Retry button and title; close as in RetryInit.
  void PromptInit(const std::string& str, bool isQuit);
  // As the close button: closes, or quits when the popup was opened with isQuit.
  void OnBack() override;

 protected:
  void OnEnable() override;

 private:
  void BindClose(bool isQuit);
};

}  // namespace pq

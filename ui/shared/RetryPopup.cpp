/*
 * Fills the error or prompt popup and wires its buttons. Enabling sets the fixed texts; RetryInit
 * or PromptInit sets the message and passes isQuit to BindClose, whose listener decides between
 * quitting and closing. OnBack invokes the close button, so both ways out follow that one
 * decision.
 */
#include "ui/shared/RetryPopup.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"

namespace pq {

void RetryPopup::OnEnable() {
  if (title) uikit::Localize(title, 1111);
  if (btnText) uikit::Localize(btnText, 1112);
}

void RetryPopup::RetryInit(const std::string& str, std::function<void()> func, bool isQuit) {
  if (tip) tip->text = str;
  if (btn) {
    btn->onClick().RemoveAllListeners();
    // The listener holds a handle because func may destroy the popup; get() then yields null and
    // Close is skipped.
    auto self = engine::MakeHandle(this);
    btn->onClick().AddListener([self, func] {
      if (func) func();
      if (RetryPopup* p = self.get()) p->Close();
    });
  }
  BindClose(isQuit);
}

void RetryPopup::PromptInit(const std::string& str, bool isQuit) {
  if (tip) tip->text = str;
  if (btn) btn->gameObject()->SetActive(false);
  if (title) title->gameObject()->SetActive(false);
  BindClose(isQuit);
}

void RetryPopup::OnBack() {
  if (closeBtn)
    closeBtn->onClick.Invoke();
  else
    Close();
}

void RetryPopup::BindClose(bool isQuit) {
  if (!closeBtn) return;
  closeBtn->onClick.RemoveAllListeners();
  auto self = engine::MakeHandle(this);
  closeBtn->onClick.AddListener([self, isQuit] {
    if (isQuit) {
      engine::Engine::current().RequestQuit(0);
      return;
    }
    if (RetryPopup* p = self.get()) p->Close();
  });
}

}  // namespace pq

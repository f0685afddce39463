/*
 * Opens the loading overlay, hands the call a closer for it, and runs a watcher on the overlay
 * that closes it when the facade's own popup ends the call instead.
 */
#include "hub/OverlayCall.h"

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "ui/LoadingPopup.h"
#include "ui/SceneBase.h"

namespace pq {

namespace {

// The facade's retry popup and its prompt are both copies of "Popups/RetryPopup".
bool FacadePopupShown() { return engine::GameObject::Find("RetryPopup(Clone)") != nullptr; }

engine::Routine CloseAfterFacadePopup(engine::Handle<LoadingPopup> loading) {
  // Remembers that the popup has been up, since its absence at first only means the call is still
  // running: absent, shown, absent closes the overlay on the third look.
  bool seen = false;
  while (LoadingPopup* l = loading.get()) {
    if (l->closed()) co_return;
    const bool shown = FacadePopupShown();
    if (seen && !shown) {
      l->Close();
      co_return;
    }
    seen = seen || shown;
    co_await engine::NextFrame{};
  }
}

}  // namespace

void OverlayCall(SceneBase& scene, std::function<void(std::function<void()> close)> call) {
  scene.OpenPopup<LoadingPopup>("Popups/LoadingPopup", [call](LoadingPopup* loading) {
    // A late answer may come after the overlay is gone; the handle then yields null and the closer
    // does nothing.
    auto handle = engine::MakeHandle(loading);
    loading->StartRoutine(CloseAfterFacadePopup(handle));
    call([handle] {
      if (LoadingPopup* l = handle.get()) l->Close();
    });
  });
}

}  // namespace pq

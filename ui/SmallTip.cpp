/*
 * Runs one strip from fade-in to self-destruction, whether or not its group and text are set.
 */
#include "ui/SmallTip.h"

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "ui/UiKit.h"

namespace pq {

void SmallTip::Show(int tipId) {
  StartRoutine(ShowRoutine());
  if (tipText) uikit::Localize(tipText, tipId);
}

engine::Routine SmallTip::ShowRoutine() {
  if (canvasGroup) {
    canvasGroup->alpha = 0;
    engine::ui::TweenFade(canvasGroup, 1, 0.4f);
  }
  // Counts from the start of the 0.4 s fade-in, which leaves 0.25 s at full alpha.
  co_await engine::WaitForSeconds{0.65};
  if (canvasGroup) engine::ui::TweenFade(canvasGroup, 0, 0.5f);
  co_await engine::WaitForSeconds{0.5};
  engine::Destroy(gameObject());
}

}  // namespace pq

#include "ui/AnimatedButton.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "ui/Animator.h"
#include "ui/UiSound.h"

namespace pq {

void AnimatedButton::Start() { animator = engine::MakeHandle(GetComponent<Animator>()); }

void AnimatedButton::OnPointerClick(engine::ui::PointerEventData& data) {
  if (data.pointerId != 0) return;
  // A closing popup's canvas group forbids interaction: its buttons must not fire then.
  if (!interactable || blockInput || !engine::ui::CanvasGroup::InteractableOf(*gameObject())) return;
  blockInput = true;
  UiSound::Play(UiSound::kButtonClick);  // at the tap itself; the action follows 0.1 s later
  Press();
  StartRoutine(Unblock());
}

void AnimatedButton::Press() {
  if (!gameObject()->activeInHierarchy()) return;
  if (Animator* anim = animator.get()) anim->SetTrigger("Pressed");
  StartRoutine(InvokeAfterPress());
}

engine::Routine AnimatedButton::InvokeAfterPress() {
  co_await engine::WaitForSeconds{0.1};
  onClick_.Invoke();
}

engine::Routine AnimatedButton::Unblock() {
  co_await engine::WaitForSeconds{0.5};
  blockInput = false;
}

void AnimatedButton::Describe(nlohmann::json& out) const {
  out["interactable"] = interactable && !blockInput && engine::ui::CanvasGroup::InteractableOf(*gameObject());
}

}  // namespace pq

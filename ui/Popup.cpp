/*
 * Closes a popup in a fixed order: listeners first, then the parent scene, then the object's
 * destruction, which waits only if OnEnable found an Animator.
 */
#include "ui/Popup.h"

#include "engine/GameObject.h"
#include "ui/Animator.h"
#include "ui/SceneBase.h"

namespace pq {

void Popup::OnEnable() { animator = engine::MakeHandle(GetComponent<Animator>()); }

void Popup::Start() { onOpen.Invoke(); }

void Popup::Close() {
  if (closed_ || gameObject()->IsDestroyingInHierarchy()) return;
  // Set before onClose runs, so a listener that calls Close again returns at the guard above.
  closed_ = true;
  onClose.Invoke();
  if (SceneBase* scene = parentScene.get()) scene->ClosePopup();
  if (Animator* anim = animator.get()) {
    anim->Play("Close");
    StartRoutine(DestroyPopup());
    // An inactive popup cannot run the delayed destruction; remove it now instead.
    if (!gameObject()->activeInHierarchy()) engine::Destroy(gameObject());
  } else {
    engine::Destroy(gameObject());
  }
}

engine::Routine Popup::DestroyPopup() {
  co_await engine::WaitForSeconds{0.5};
  engine::Destroy(gameObject());
}

}  // namespace pq

// AnimatedButton: a button that plays its "Pressed" animation and runs its action 0.1 s
// later, accepting at most one click per 0.5 s. Only the primary pointer clicks it, and each
// accepted click sounds the button click (UiSound).
// It takes pointer events through a raycast target (an Image) on its object or below. The
// game's layouts use it (uikit::AddAnimatedButton) for every button whose action talks to the
// server, shows an advert, opens a screen or changes the scene, so that a double tap cannot
// start any of these twice.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiEvent.h"

namespace pq {

class Animator;

class AnimatedButton : public engine::Component, public engine::ui::IPointerClickHandler {
 public:
  bool interactable = true;           // a canvas group above that forbids interaction also stops it
  engine::Handle<Animator> animator;  // looked up when the button starts
  bool blockInput = false;            // true for 0.5 s after each accepted click

  engine::ui::UiEvent<>& onClick() { return onClick_; }
  void SetOnClick(engine::ui::UiEvent<> event) { onClick_ = std::move(event); }

  void OnPointerClick(engine::ui::PointerEventData& data) override;
  // The press animation, then the action 0.1 s later.
  void Press();

  void Describe(nlohmann::json& out) const override;

 protected:
  void Start() override;

 private:
  engine::Routine InvokeAfterPress();
  engine::Routine Unblock();
  engine::ui::UiEvent<> onClick_;
};

}  // namespace pq

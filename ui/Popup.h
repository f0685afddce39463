// Popup: the base of every economy screen. A popup is a template under "Popups/<Name>",
// opened on a scene through SceneBase::OpenPopup and closed by itself through Close().
//
// Lifecycle: the opening scene sets parentScene before the opened callback runs. Close()
// invokes onClose, pops the scene's stacks and destroys the object: 0.5 s later when the
// object carries an Animator (its "Close" state plays meanwhile), at once otherwise.
// A popup class that overrides OnEnable without calling Popup::OnEnable never looks up its
// animator and is therefore removed at once; one that overrides Start without calling
// Popup::Start never invokes onOpen.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/ui/UiEvent.h"

namespace pq {

class Animator;
class SceneBase;

class Popup : public engine::Component {
 public:
  engine::Handle<SceneBase> parentScene;
  engine::ui::UiEvent<> onOpen;   // invoked by the base start step
  engine::ui::UiEvent<> onClose;  // invoked first thing by Close
  engine::Handle<Animator> animator;

  // Closes the popup; a second call, or a call on a popup being destroyed, does nothing.
  void Close();
  // Waits 0.5 seconds, then destroys the popup's object.
  virtual engine::Routine DestroyPopup();

  bool closed() const { return closed_; }
  // The back key while this is the top popup: closes it. A popup whose closing means more
  // (its close button leaves the level, quits) does that instead; one that closes itself as
  // a step of a flow (the loading overlay, notices) ignores the key.
  virtual void OnBack() { Close(); }

 protected:
  void Awake() override {}
  void OnEnable() override;
  void Start() override;

 private:
  bool closed_ = false;
};

}  // namespace pq

// LevelScene: the popup host that the home scene and the match-3 scene each carry on an
// object named "LevelScene". The server facade's retry, prompt and loading popups, the level
// entry, the top bar's shop shortcut and deep links open their popups on it:
//   GameObject::Find("LevelScene")->GetComponent<LevelScene>()->OpenPopup<RetryPopup>(...)
// Ins is the most recently created host (dead once its scene is gone).
#pragma once

#include "engine/Handle.h"
#include "ui/SceneBase.h"

namespace pq {

class LevelScene : public SceneBase {
 public:
  static inline engine::Handle<LevelScene> Ins;

  // The reward popup as its template shows it (no Init).
  void OnBuyCoinButton();
  void OnTurnButton();
  void OnHintButton();

 protected:
  void Awake() override;
};

}  // namespace pq

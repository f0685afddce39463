/*
 * Opens popups by template path; the base Awake runs first, then Ins moves to this host, replacing
 * any earlier one.
 */
#include "ui/LevelScene.h"

#include "ui/Popup.h"

namespace pq {

void LevelScene::Awake() {
  SceneBase::Awake();
  Ins = engine::MakeHandle(this);
}

void LevelScene::OnBuyCoinButton() { OpenPopup<Popup>("Popups/CongratulationsPopup"); }

void LevelScene::OnTurnButton() { OpenPopup<Popup>("Popups/TurnPopup"); }

void LevelScene::OnHintButton() { OpenPopup<Popup>("Popups/HintPopup"); }

}  // namespace pq

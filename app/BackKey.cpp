#include "app/BackKey.h"

#include <set>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "home/HomeScene.h"
#include "match3/GameScene.h"
#include "scenes/QuitGamePopup.h"
#include "ui/Popup.h"
#include "ui/SceneBase.h"

namespace pq {

namespace {

// The open popup drawn on top: of the popups on the scene's stacks, the one latest among
// the children of "Safe". A closing popup has left its stack and no longer counts.
Popup* TopPopup() {
  engine::Scene* scene = engine::Engine::current().activeScene();
  engine::GameObject* safe = engine::GameObject::Find("Safe");
  if (!scene || !scene->root() || !safe) return nullptr;
  std::set<engine::GameObject*> open;
  for (SceneBase* host : scene->root()->GetComponentsInChildren<SceneBase>(true))
    for (const auto& popup : host->currentPopups)
      if (engine::GameObject* go = popup.get()) open.insert(go);
  std::vector<engine::GameObject*> children = safe->GetChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!open.count(*it)) continue;
    Popup* popup = (*it)->GetComponent<Popup>();
    if (popup && !popup->closed()) return popup;
  }
  return nullptr;
}

// True while a popup of the scene is still loading: it will be the top one, and a key pressed
// meanwhile must not open a second confirmation beside it.
bool PopupLoading() {
  engine::Scene* scene = engine::Engine::current().activeScene();
  if (!scene || !scene->root()) return false;
  for (SceneBase* host : scene->root()->GetComponentsInChildren<SceneBase>(true))
    if (host->loadingPopups() > 0) return true;
  return false;
}

}  // namespace

void OnBackKey() {
  if (PopupLoading()) return;
  if (Popup* top = TopPopup()) {
    top->OnBack();
    return;
  }
  // A level is left only through its confirmation.
  if (GameScene* game = GameScene::ins.get()) {
    game->OpenPopup<Popup>("Popups/ExitGamePopup");
    return;
  }
  if (HomeScene* home = HomeScene::Instance.get()) {
    home->OpenPopup<Popup>(QuitGamePopup::kPath);
    return;
  }
  engine::Engine::current().RequestQuit(0);
}

}  // namespace pq

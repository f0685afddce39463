/*
 * Gives the root object functions that put popups, tips and scene changes on the screen. The popup
 * hooks share one lookup of the host by name; without a host they log a warning and return, so the
 * caller gets no other sign. The loading overlay differs in that its request still runs. Apart
 * from the hooks, the popup stacks are turned into JSON for the automation driver.
 */
#include "app/GameScreens.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "framework/ResMgr.h"
#include "hub/AccountPopup.h"
#include "scenes/Transition.h"
#include "ui/LoadingPopup.h"
#include "ui/SceneBase.h"
#include "ui/SmallTip.h"
#include "ui/shared/RetryPopup.h"

namespace pq {

namespace {

using Action = GameRoot::Action;

constexpr const char* kPopupHost = "LevelScene";

// Null both when no object has that name and when the object carries no SceneBase, so callers test
// one pointer.
SceneBase* PopupHost() {
  engine::GameObject* host = engine::GameObject::Find(kPopupHost);
  return host ? host->GetComponent<SceneBase>() : nullptr;
}

void ShowRetry(const std::string& text, Action retry, bool isQuit) {
  SceneBase* host = PopupHost();
  if (!host) {
    engine::Log::Warning("no popup host \"LevelScene\" in this scene: not shown: " + text);
    return;
  }
  host->OpenPopup<RetryPopup>("Popups/RetryPopup", [text, retry = std::move(retry), isQuit](RetryPopup* popup) {
    popup->RetryInit(
        text,
        [retry] {
          // An empty action is allowed here; calling an empty std::function would throw.
          if (retry) retry();
        },
        isQuit);
  });
}

void ShowPrompt(const std::string& text, bool isQuit) {
  SceneBase* host = PopupHost();
  if (!host) {
    engine::Log::Warning("no popup host \"LevelScene\" in this scene: not shown: " + text);
    return;
  }
  host->OpenPopup<RetryPopup>("Popups/RetryPopup",
                              [text, isQuit](RetryPopup* popup) { popup->PromptInit(text, isQuit); });
}

void ShowSmallTip(std::int32_t tipId) {
  engine::GameObject* top = engine::GameObject::Find("TopCanvas");
  if (!top) {
    engine::Log::Warning("no \"TopCanvas\" in this scene: small tip " + std::to_string(tipId) + " not shown");
    return;
  }
  if (SmallTip* tip = ResMgr::GetInstance().LoadRes<SmallTip>("Prefab/SmallTip", top)) tip->Show(tipId);
}

// The request receives the action that closes the overlay and has to call it when it is done.
// Without a host that action does nothing.
void WithLoadingPopup(std::function<void(Action close)> send) {
  SceneBase* host = PopupHost();
  if (!host) {
    engine::Log::Warning("no popup host \"LevelScene\" in this scene: the request goes without the loading overlay");
    send([] {});
    return;
  }
  host->OpenPopup<LoadingPopup>("Popups/LoadingPopup", [send = std::move(send)](LoadingPopup* popup) {
    // The popup may be gone before the answer comes; the handle then yields null and closing does
    // nothing.
    auto overlay = engine::MakeHandle(popup);
    send([overlay] {
      if (LoadingPopup* p = overlay.get()) p->Close();
    });
  });
}

}  // namespace

GameRoot::Screens GameScreens() {
  GameRoot::Screens screens;
  screens.showRetry = ShowRetry;
  screens.showPrompt = ShowPrompt;
  screens.showSmallTip = ShowSmallTip;
  screens.withLoadingPopup = WithLoadingPopup;
  screens.loadScene = Transition::LoadLevel;
  screens.checkLoginState = [](engine::GameObject& popup) {
    if (auto* account = popup.GetComponent<AccountPopup>()) account->CheckLoginState();
  };
  return screens;
}

nlohmann::json PopupStacks() {
  nlohmann::json hosts = nlohmann::json::array();
  if (!engine::Engine::exists()) return hosts;
  engine::Engine& engine = engine::Engine::current();
  for (engine::Scene* scene : {engine.activeScene(), engine.persistentScene()}) {
    if (!scene || !scene->root()) continue;
    for (SceneBase* host : scene->root()->GetComponentsInChildren<SceneBase>(true)) {
      nlohmann::json popups = nlohmann::json::array();
      // A popup that died but is still on the stack becomes null, so the others keep their
      // positions.
      for (const auto& popup : host->currentPopups)
        popups.push_back(popup.alive() ? nlohmann::json(popup->name) : nlohmann::json(nullptr));
      hosts.push_back({{"host", host->gameObject()->name}, {"type", host->TypeName()}, {"popups", popups}});
    }
  }
  return hosts;
}

}  // namespace pq

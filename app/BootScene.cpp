#include "app/BootScene.h"

#include "ads/KoraAdsManager.h"
#include "app/GameScreens.h"
#include "core/GameRoot.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "net/NetManager.h"
#include "ui/LevelScene.h"
#include "ui/LoadingAnima.h"
#include "ui/UiKit.h"

namespace pq {

void RegisterBootScene(engine::SceneManager& scenes, const ClientConfig& config, const BootSceneSettings& settings,
                       int firstRunLang) {
  scenes.Register("Boot", [config, settings, firstRunLang] {
    uikit::SceneCanvas sc = uikit::BuildSceneCanvas("Backgrounds/Home");
    engine::ui::Text* caption =
        uikit::AddText("LoadingText", sc.safe, "", 64, {0.5f, 0}, {0, 320}, {700, 100}, uikit::kLabel);
    caption->gameObject()->AddComponent<LoadingAnima>()->text = caption;

    // The facade's retry and prompt popups open here while the session starts.
    engine::GameObject::Create("LevelScene")->AddComponent<LevelScene>();

    // The advertising facade exists before the root object starts.
    engine::GameObject::Create("KoraAdsManager")->AddComponent<KoraAdsManager>();

    engine::GameObject* rootObject = engine::GameObject::Create("GameRoot");
    auto* client = rootObject->AddComponent<NetManager>(config.net);
    auto* root = rootObject->AddComponent<GameRoot>();
    root->netManager = engine::MakeHandle(client);
    root->isLog = settings.isLog;
    root->isLocal = settings.isLocal;
    root->isOpenAds = settings.isOpenAds;
    root->isAndroid = settings.isAndroid;
    root->firstRunLang = firstRunLang;
    root->config = config;
    root->screens = GameScreens();
    engine::Resources& resources = engine::Engine::current().resources();
    root->icons = {resources.LoadSprite("Icons/Coin"), resources.LoadSprite("Icons/Diamond"),
                   resources.LoadSprite("Icons/Life")};
  });
}

}  // namespace pq

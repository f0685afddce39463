#include "app/BootScene.h"

#include "ads/KoraAdsManager.h"
#include "app/GameScreens.h"
#include "core/GameRoot.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "net/NetManager.h"
#include "scenes/SoundLayer.h"
#include "ui/LevelScene.h"
#include "ui/LoadingAnima.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

constexpr std::int32_t kServerKeyProblemText = 20003;

// Shows that no request can be sealed, in the player's language. The text is filled on the
// first frame because the root object settles the first-run language in its Start, and every
// Start runs before any Update.
class ServerKeyNotice : public engine::Component {
 public:
  engine::ui::Text* text = nullptr;

 protected:
  void Update(const engine::Time&) override {
    if (text && text->text.empty()) uikit::Localize(text, kServerKeyProblemText);
  }
};

// Without a usable server key the session can never start: a framed notice replaces the
// endless "loading...".
void AddCaption(const uikit::SceneCanvas& sc, bool canSeal) {
  if (canSeal) {
    engine::ui::Text* caption =
        uikit::AddText("LoadingText", sc.safe, "", 64, {0.5f, 0}, {0, 320}, {700, 100}, uikit::kLabel);
    caption->gameObject()->AddComponent<LoadingAnima>()->text = caption;
    return;
  }
  engine::ui::Image* frame =
      uikit::AddImage("ServerKeyNotice", sc.safe, "UI/PopupFrame", {0.5f, 0.5f}, {0, 0}, {940, 640});
  engine::ui::Text* text =
      uikit::AddText("ServerKeyNoticeText", frame->gameObject(), "", 52, {0.5f, 0.5f}, {0, 0}, {800, 520});
  frame->gameObject()->AddComponent<ServerKeyNotice>()->text = text;
}

}  // namespace

void RegisterBootScene(engine::SceneManager& scenes, const ClientConfig& config, const BootSceneSettings& settings,
                       int firstRunLang) {
  const bool canSeal = ClientConfig::SealingProblem(config).empty();
  scenes.Register("Boot", [config, settings, firstRunLang, canSeal] {
    uikit::SceneCanvas sc = uikit::BuildSceneCanvas("Backgrounds/Home");
    AddCaption(sc, canSeal);

    // The facade's retry and prompt popups open here while the session starts.
    engine::GameObject::Create("LevelScene")->AddComponent<LevelScene>();

    // Sound and music start here and outlive every scene change.
    BuildSoundLayer();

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

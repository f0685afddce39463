#include "app/BootScene.h"

#include <algorithm>
#include <cmath>

#include "ads/FlurryStart.h"
#include "ads/KoraAdsManager.h"
#include "ads/house/HouseAdSource.h"
#include "app/GameLinks.h"
#include "app/GameScreens.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "net/NetManager.h"
#include "scenes/SoundLayer.h"
#include "signin/KoraSigninManager.h"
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

// The boot screen's bar follows the session start: signed in, the wheel's icons mapped, the
// shop stored, then the last quarter while the remaining fetches run and the home scene
// loads. Inside a step it creeps on towards the next one, so a slow reply never looks stuck.
class BootProgress : public engine::Component {
 public:
  engine::ui::Image* fill = nullptr;

  // Steps done so far (0 to 4, fractions for the wheel), read from the player state; all of
  // them once the fade to the home scene has begun.
  static float StepsDone() {
    if (engine::GameObject::Find("Transition")) return kSteps;
    GameRoot* root = GameRoot::Instance;
    const UserManager* um = root ? root->userManager.get() : nullptr;
    if (!um) return 0;
    float steps = um->token ? 1.0f : 0.0f;
    steps += static_cast<float>(std::clamp(um->loadedNum, 0, 8)) / 8;
    if (um->storeInfo) steps += 1;
    return steps;
  }

 protected:
  void Update(const engine::Time& t) override {
    if (!fill) return;
    const float done = StepsDone();
    if (done != steps_) {
      steps_ = done;
      inStep_ = 0;
    }
    inStep_ += static_cast<float>(t.deltaTime);
    const float creep = 0.7f * (1 - std::exp(-inStep_ / 2));  // most of the way to the next step
    const float target = std::min(1.0f, (steps_ + creep) / kSteps);
    shown_ += (std::max(shown_, target) - shown_) * std::min(1.0f, static_cast<float>(t.deltaTime) * 10);
    fill->SetFillAmount(shown_);
  }

 private:
  static constexpr float kSteps = 4;
  float steps_ = -1, inStep_ = 0, shown_ = 0;
};

void AddLogoAndProgress(const uikit::SceneCanvas& sc) {
  uikit::AddImage("Logo", sc.safe, "Logo/Logo", {0.5f, 1}, {0, -520}, {900, 470})->raycastTarget = false;
  engine::ui::Image* track =
      uikit::AddImage("ProgressBack", sc.safe, "UI/ProgressTrack", {0.5f, 0}, {0, 460}, {700, 48});
  track->type = engine::ui::Image::Type::Sliced;
  track->preserveAspect = false;
  track->raycastTarget = false;
  engine::ui::Image* fill = uikit::AddImage("ProgressFill", sc.safe, "UI/ProgressFill", {0.5f, 0}, {0, 460}, {700, 48});
  fill->preserveAspect = false;
  fill->raycastTarget = false;
  fill->type = engine::ui::Image::Type::Filled;
  fill->fillMethod = engine::ui::Image::FillMethod::Horizontal;
  fill->SetFillAmount(0);
  fill->gameObject()->AddComponent<BootProgress>()->fill = fill;
}

// Without a usable server key the session can never start: a framed notice replaces the
// endless "loading...".
void AddCaption(const uikit::SceneCanvas& sc, bool canSeal) {
  if (canSeal) {
    AddLogoAndProgress(sc);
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
    // Account sign-in, for the account screen: the client id and issuer of the configuration.
    auto* signin = engine::GameObject::Create("KoraSigninManager")->AddComponent<KoraSigninManager>();
    signin->androidClientId = config.googleAndroidClientId;
    signin->iOSClientId = config.googleIosClientId;
    signin->clientSecret = config.googleClientSecret;
    signin->issuer = config.googleIssuer;
    // Analytics start with the key of the configuration (given at creation, before its enable).
    engine::GameObject::Create("FlurryStart")->AddComponent<FlurryStart>(config.analyticsKey);

    engine::GameObject* rootObject = engine::GameObject::Create("GameRoot");
    auto* client = rootObject->AddComponent<NetManager>(config.net);
    // The desktop ad service's adverts: the game server's house adverts, over this client.
    rootObject->AddComponent<HouseAdSource>();
    auto* root = rootObject->AddComponent<GameRoot>();
    root->netManager = engine::MakeHandle(client);
    root->isLog = settings.isLog;
    root->isLocal = settings.isLocal;
    root->isOpenAds = settings.isOpenAds;
    root->isAndroid = settings.isAndroid;
    root->firstRunLang = firstRunLang;
    root->config = config;
    root->screens = GameScreens();
    root->links = GameLinks();
    engine::Resources& resources = engine::Engine::current().resources();
    root->icons = {resources.LoadSprite("Icons/Coin"), resources.LoadSprite("Icons/Diamond"),
                   resources.LoadSprite("Icons/Life")};
  });
}

}  // namespace pq

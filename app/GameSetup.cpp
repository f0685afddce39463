/*
 * Prepares an engine to run the game: settles the configuration, applies it to global helpers,
 * then registers scenes, templates and the back key. A configuration or behaviour file that fails
 * ends the installation early, before anything is registered with the engine. With an automation
 * driver it also adds commands and a state report. Those hooks look up the game's singletons and
 * live objects when a request arrives, so they cope with a session that has not started yet.
 */
#include "app/GameSetup.h"

#include <filesystem>
#include <vector>

#include "ads/networks/AdBehaviour.h"
#include "app/AdsState.h"
#include "app/BackKey.h"
#include "app/BootScene.h"
#include "app/GameScreens.h"
#include "core/Const.h"
#include "core/GameRoot.h"
#include "engine/Audio.h"
#include "engine/AudioSource.h"
#include "engine/AutomationDriver.h"
#include "engine/Engine.h"
#include "engine/HeadlessRunner.h"
#include "engine/Log.h"
#include "framework/LangManager.h"
#include "home/HomeScene.h"
#include "hub/HubTemplates.h"
#include "links/DeeplinkManager.h"
#include "match3/BoardSnapshot.h"
#include "match3/GameScene.h"
#include "match3/LevelEntryTemplates.h"
#include "match3/Match3Registry.h"
#include "match3/ResultPopupTemplates.h"
#include "platform/DesktopHelper.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/HomePopupTemplates.h"
#include "ui/UiTemplates.h"
#include "webview/WebView.h"

namespace pq {

namespace {

// What the game asked of its sound: every clip played so far (only the headless backend keeps
// that record, so a window run shows none) and the music player's state.
nlohmann::json SoundSnapshot() {
  nlohmann::json played = nlohmann::json::array();
  // Null in a window run: the list of clips then stays empty and "audible" is reported as null,
  // meaning unknown rather than silent.
  const engine::HeadlessAudio* audio = engine::Audio::headless();
  if (audio)
    for (const engine::HeadlessAudio::Played& p : audio->played())
      played.push_back({{"clip", p.clip}, {"loop", p.loop}, {"oneShot", p.oneShot}});
  nlohmann::json music = nullptr;
  const BackgroundMusic* player = BackgroundMusic::instance.get();
  // Music stays null until the player and its audio source both exist, so a script can tell "no
  // player" from "not playing".
  if (player && player->audioSource) {
    const engine::AudioSource& source = *player->audioSource;
    music = {{"clip", source.clip ? source.clip->name : ""},
             {"playing", source.isPlaying()},
             {"muted", source.mute},
             {"audible", audio ? nlohmann::json(audio->Audible(source.voice())) : nlohmann::json(nullptr)}};
  }
  return {{"played", std::move(played)}, {"music", std::move(music)}};
}

// The live web views, most recently made last.
std::vector<WebView*> WebViews() {
  // A view whose object is already being destroyed can still be found by its tag; it is left out
  // so that no command reaches a closing view.
  std::vector<WebView*> views;
  for (engine::GameObject* go : engine::GameObject::FindGameObjectsWithTag(WebView::kTag))
    if (WebView* view = go->GetComponent<WebView>(); view && !go->IsDestroyingInHierarchy()) views.push_back(view);
  return views;
}

// The configuration to run with: the one given, the file named, the shipped default file,
// or the built-in defaults, in that order; then the command line on top.
std::optional<ClientConfig> Configuration(engine::Engine& engine, const GameOptions& options) {
  // Returns nothing after logging the reason, so the caller only has to end the run.
  ClientConfig config;
  if (options.config) {
    config = *options.config;
  } else {
    std::filesystem::path file = options.configFile;
    // Only the shipped file is tested for existence: when it is absent, the path stays empty and
    // the built-in defaults hold. A file named by the user goes straight to the loader, whose
    // failure is an error.
    if (file.empty()) {
      std::filesystem::path shipped = engine.resources().assetsDir() / "config" / "client.json";
      // With the error code, a file system failure counts as "not there" instead of throwing.
      std::error_code ec;
      if (std::filesystem::exists(shipped, ec)) file = shipped;
    }
    if (!file.empty()) {
      ClientConfigLoad load = ClientConfig::FromFile(file);
      if (!load.config) {
        engine::Log::Error("client configuration: " + load.error);
        return std::nullopt;
      }
      config = *load.config;
    }
  }
  // One server option replaces both addresses, so the choice between production and development no
  // longer matters.
  if (!options.server.empty()) {
    config.net.productionBaseUrl = options.server;
    config.net.developmentBaseUrl = options.server;
  }
  if (!options.referrer.empty()) config.installReferrer = options.referrer;
  // Checked after the overrides, so values from the command line have to pass as well.
  if (std::string why = ClientConfig::Validate(config); !why.empty()) {
    engine::Log::Error("client configuration: " + why);
    return std::nullopt;
  }
  // Unlike a failed validation this is only logged, and the configuration is still returned: the
  // game starts without being able to seal requests.
  if (std::string why = ClientConfig::SealingProblem(config); !why.empty())
    engine::Log::Error("client configuration: " + why +
                       ": no request to the server can be sealed, so the game stays on its start screen. "
                       "./pebble play starts a local server and passes its key; by hand, give --config FILE "
                       "naming the server's rsa_public.b64 (see docs/client-config.md)");
  return config;
}

}  // namespace

// Fields not named here, such as the behaviour file and the boot scene settings, keep the defaults
// of GameOptions.
GameOptions GameOptionsOf(const engine::RunOptions& run, const std::string& referrer) {
  GameOptions options;
  options.server = run.server;
  options.configFile = run.config;
  options.lang = run.lang;
  options.referrer = referrer;
  options.dataDir = engine::ResolveDataDir(run.dataDir);
  options.headless = run.headless;
  return options;
}

void InstallGame(engine::Engine& engine, engine::AutomationDriver* driver, const GameOptions& options) {
  std::optional<ClientConfig> config = Configuration(engine, options);
  if (!config) {
    // The quit is only requested, so the return is needed to keep the rest of the installation
    // from running.
    engine.RequestQuit(2);
    return;
  }
  Const::RCS = config->net.crypto.packageIdentifier;
  // Optional: an empty name leaves the advert behaviour as it is. A failure is handled like a bad
  // configuration, with status 2.
  if (!options.adBehaviourFile.empty()) {
    if (std::string why = AdBehaviours::ApplyFile(options.adBehaviourFile); !why.empty()) {
      engine::Log::Error(why);
      engine.RequestQuit(2);
      return;
    }
  }

  DesktopHelperSettings helper;
  helper.dataDir = options.dataDir;
  helper.installReferrer = config->installReferrer;
  helper.storeUrl = config->storeUrl;
  // A headless run is told not to open URLs; the state report lists the ones asked for under
  // "urlsAsked".
  helper.openUrls = !options.headless;
  DesktopHelper::Instance().Configure(std::move(helper));

  RegisterBootScene(engine.scenes(), *config, options.scene, options.lang);
  RegisterUiTemplates(engine.resources());
  RegisterHomeScene(engine.scenes());
  RegisterMatch3(engine.resources(), engine.scenes());
  RegisterLevelEntryTemplates(engine.resources());
  RegisterResultPopupTemplates(engine.resources());
  RegisterHomePopupTemplates(engine.resources());
  RegisterHubTemplates(engine.resources());
  engine::SetBackHandler(OnBackKey);

  // Everything below serves the driver alone, so a normal run ends its setup here.
  if (!driver) return;
  // An unknown id gives nothing, whatever the language. A negative language asks LangManager for
  // the text, 2 and 1 pick the two Chinese columns, and every other number falls back to English.
  driver->SetTextProvider([](int id, int lang) -> std::optional<std::string> {
    const LangDic& table = LangManager::Table();
    auto it = table.dic.find(id);
    if (it == table.dic.end()) return std::nullopt;
    if (lang < 0) return LangManager::GetInstance().UpdateLang(id);
    return lang == 2 ? it->second.tc : lang == 1 ? it->second.zh : it->second.en;
  });
  // Holds the engine by reference, so the engine must outlive the driver's use of this command.
  // The cell is turned into a canvas point and tapped there; the reply names the point.
  driver->AddCommand("tapCell", [&engine](const nlohmann::json& req) -> nlohmann::json {
    if (!req.contains("x") || !req["x"].is_number_integer() || !req.contains("y") || !req["y"].is_number_integer())
      return {{"ok", false}, {"error", "\"x\" and \"y\" must be integers"}};
    auto point = GameScene::CellCanvasPoint(req["x"].get<int32_t>(), req["y"].get<int32_t>());
    if (!point) return {{"ok", false}, {"error", "no board cell at that position"}};
    engine::AutomationDriver::TapAt(engine, point->x, point->y);
    return {{"ok", true}, {"x", point->x}, {"y", point->y}};
  });
  // With "set" the change is applied first and the reply shows the result; without it the command
  // only reads the current behaviour.
  driver->AddCommand("adBehaviour", [](const nlohmann::json& req) -> nlohmann::json {
    if (req.contains("set"))
      if (std::string why = AdBehaviours::Apply(req["set"]); !why.empty()) return {{"ok", false}, {"error", why}};
    return {{"ok", true}, {"behaviour", AdBehaviours::ToJson()}};
  });
  // Stand-ins for the page of the newest web view: {"cmd":"webMessage","message":"pebblequest://spin"}
  // as a link of the game's scheme, {"cmd":"webMessage","close":true} as the view's close request.
  driver->AddCommand("webMessage", [](const nlohmann::json& req) -> nlohmann::json {
    std::vector<WebView*> views = WebViews();
    if (views.empty()) return {{"ok", false}, {"error", "no web view is open"}};
    // Close is looked at first, so a request with both keys closes the view and its message is
    // ignored.
    if (req.value("close", false)) {
      views.back()->InjectCloseRequest();
      return {{"ok", true}};
    }
    if (!req.contains("message") || !req["message"].is_string())
      return {{"ok", false}, {"error", "\"message\" must be a string (or \"close\": true)"}};
    views.back()->InjectMessage(req["message"].get<std::string>());
    return {{"ok", true}};
  });
  driver->SetStateProvider([]() -> nlohmann::json {
    GameRoot* root = GameRoot::Instance;
    nlohmann::json webViews = nlohmann::json::array();
    for (WebView* view : WebViews()) webViews.push_back(view->Snapshot());
    nlohmann::json state = {{"popups", PopupStacks()},
                            {"sound", SoundSnapshot()},
                            {"ads", AdsState()},
                            {"webViews", std::move(webViews)},
                            {"urlsAsked", DesktopHelper::Instance().urlsAsked()}};
    const DeeplinkManager& links = DeeplinkManager::Instance();
    state["links"] = {
        {"active", links.active},
        {"deferLink", links.deferLink ? nlohmann::json(*links.deferLink) : nlohmann::json(nullptr)},
        {"waitingPopup", links.waitingPopup() ? nlohmann::json(*links.waitingPopup()) : nlohmann::json(nullptr)}};
    // The "board" key is present only while a game scene exists.
    if (GameScene* scene = GameScene::ins.get()) state["board"] = BoardSnapshot(*scene);
    // Before the root or its user manager exists, the report ends early: "userManager" is null and
    // the "root" key is missing.
    if (!root || !root->userManager) {
      state["userManager"] = nullptr;
      return state;
    }
    // Going through text yields a plain nlohmann::json value, whichever JSON type ToJson returns.
    state["userManager"] = nlohmann::json::parse(root->userManager->ToJson().dump());
    state["root"] = {{"isFirstIn", root->isFirstIn},
                     {"systemLang", root->systemLang},
                     {"isLocal", root->isLocal},
                     {"hasReferInfo", root->referInfo->Load() != nullptr}};
    return state;
  });
}

}  // namespace pq

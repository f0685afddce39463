/*
 * Carries a link from the engine to a popup or action. OnDeepLinkActivated keeps it in deferLink
 * until SetActive, then Open gives it to the router, whose popup handlers call back into
 * OpenOnHost. With a host outside the start scene the popup opens at once; otherwise its path
 * waits in waitingPopup_ for a routine on the root object. Init has to run before SetActive,
 * because it registers the routes a released link needs.
 */
#include "links/DeeplinkManager.h"

#include "core/GameRoot.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"

namespace pq {

namespace {

LevelScene* FindHost() {
  engine::GameObject* object = engine::GameObject::Find("LevelScene");
  return object ? object->GetComponent<LevelScene>() : nullptr;
}

}  // namespace

DeeplinkManager& DeeplinkManager::Instance() {
  static DeeplinkManager manager;
  return manager;
}

std::optional<std::string> DeeplinkManager::LinkWithPath(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return RouterScheme + "://" + *path;
}

void DeeplinkManager::Init() {
  if (initialised_) return;
  initialised_ = true;
  engine::Engine& engine = engine::Engine::current();
  startScene_ = engine.scenes().activeSceneName();
  // Routes come before the listener and the launch link, so that any link arriving through either
  // has handlers to reach.
  SubscribeRouter();
  engine.AddDeepLinkListener([](const std::string& url) { Instance().OnDeepLinkActivated(url); });
  if (!engine.absoluteURL().empty()) OnDeepLinkActivated(engine.absoluteURL());
}

void DeeplinkManager::SetActive() {
  active = true;
  if (!deferLink) return;
  std::string link = std::move(*deferLink);
  // Moving the string out leaves the optional engaged, so it is reset explicitly, and before Open
  // runs any handler.
  deferLink.reset();
  Open(link);
}

void DeeplinkManager::OnDeepLinkActivated(const std::string& url) {
  if (active) return Open(url);
  deferLink = url;  // a newer link replaces an older one
}

void DeeplinkManager::Open(const std::string& url) {
  const bool opened = GlobalRouter().OpenUrl(url);
  engine::Log::Info(std::string(opened ? "deep link opened: " : "deep link has no route: ") + url);
}

void DeeplinkManager::SubscribeRouter() {
  if (LevelScene* host = FindHost()) host_ = engine::MakeHandle(host);
  KoraRouter& router = GlobalRouter();
  auto popup = [](const char* path) { return [path](const RouteInfo&) { Instance().OpenOnHost(path); }; };
  const std::pair<const char*, KoraRouter::Handler> routes[] = {
      {"", [](const RouteInfo&) {}},
      {SpinPath, popup("Popups/LuckyPopup")},
      {LoginPath, popup("Popups/AccountPopup")},
      {TaskPath, popup("Popups/TaskPopup")},
      {WebfPath,
       [](const RouteInfo&) {
         if (GameRoot* root = GameRoot::Instance) root->GetWebBgf([] {});
       }},
  };
  for (const auto& [host, handler] : routes)
    if (!router.SubscribeUrl(*LinkWithPath(host), handler))
      engine::Log::Warning("the deep-link route \"" + *LinkWithPath(host) + "\" is registered already");
}

LevelScene* DeeplinkManager::HostThatStays() {
  if (engine::Engine::current().scenes().activeSceneName() == startScene_) return nullptr;
  LevelScene* host = host_.get();
  if (!host) {
    host = FindHost();
    if (host) host_ = engine::MakeHandle(host);
  }
  return host;
}

void DeeplinkManager::OpenOnHost(const std::string& popupPath) {
  // Read before waitingPopup_ is overwritten: a routine still waiting will pick up the new path by
  // itself, but one whose owner is gone has to be started again.
  const bool routineRunning = waitingPopup_.has_value() && waitOwner_.alive();
  waitingPopup_ = popupPath;  // a later popup link replaces one still waiting
  if (LevelScene* host = HostThatStays()) {
    waitingPopup_.reset();
    host->OpenPopup<Popup>(popupPath);
    return;
  }
  if (routineRunning) return;
  GameRoot* root = GameRoot::Instance;
  if (!root) {
    engine::Log::Warning("deep link: no scene to open \"" + popupPath + "\" on");
    waitingPopup_.reset();
    return;
  }
  // The root object outlives the scenes, so the wait survives the change to the home scene.
  waitOwner_ = engine::MakeHandle<engine::Component>(root);
  root->StartRoutine(OpenWhenHostReady());
}

engine::Routine DeeplinkManager::OpenWhenHostReady() {
  // The wait also ends when waitingPopup_ has been cleared, which happens when OpenOnHost opens a
  // later popup directly.
  auto ready = [this] { return !waitingPopup_ || HostThatStays() != nullptr; };
  co_await engine::WaitUntil{ready};
  if (!waitingPopup_) co_return;
  std::string path = std::move(*waitingPopup_);
  waitingPopup_.reset();
  // A popup was still waiting, so the condition came true through a host; the unchecked call
  // relies on that.
  HostThatStays()->OpenPopup<Popup>(path);
}

}  // namespace pq

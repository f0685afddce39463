// DeeplinkManager: receives the links of the game's scheme ("pebblequest://spin" ...) that the
// engine reports, at launch or while the game runs, keeps them back until the device is
// authenticated with the game server, and then hands them to the router, whose routes open
// the wheel, the account screen or the tasks, or refresh the gift web page's entry.
//
// Until SetActive only the last link received is kept. The popups of a route open on the
// "LevelScene" popup host of the scene the player is in; while the start screen is still up
// (it gives way to the home scene as soon as the start-up fetches are in, and its popups go
// with it) a popup route waits for the next scene's host.
//
// Everything runs on the main thread. Lifetime: Instance() lives for the whole process;
// Init listens to the engine current at its first call, the one the game runs in.
#pragma once

#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "links/KoraRouter.h"

namespace pq {

class LevelScene;

class DeeplinkManager {
 public:
  static inline const std::string RouterScheme = "pebblequest";
  static constexpr const char* SpinPath = "spin";
  static constexpr const char* LoginPath = "login";
  static constexpr const char* TaskPath = "task";
  static constexpr const char* WebfPath = "webgf";

  static DeeplinkManager& Instance();

  bool active = false;                   // links open at once (from SetActive on)
  std::optional<std::string> deferLink;  // the last link received while not active

  KoraRouter& GlobalRouter() const { return KoraRouter::Instance(); }

  // Once, when the root object is enabled: the routes, the engine's link notification, and
  // the launch link (kept back, since the manager is not active yet). Later calls do nothing.
  void Init();
  // Once the device is authenticated: the kept link opens, and every later one at once.
  void SetActive();
  void OnDeepLinkActivated(const std::string& url);
  // RouterScheme + "://" + path; nothing for no path.
  static std::optional<std::string> LinkWithPath(const std::optional<std::string>& path);
  // The routes "", "spin", "login", "task" and "webgf", in that order.
  void SubscribeRouter();

  // The popup a route is waiting to open on the next scene's host, if any.
  const std::optional<std::string>& waitingPopup() const { return waitingPopup_; }

 private:
  void Open(const std::string& url);
  void OpenOnHost(const std::string& popupPath);
  LevelScene* HostThatStays();
  engine::Routine OpenWhenHostReady();

  engine::Handle<LevelScene> host_;  // found when the routes were registered, then the latest
  std::string startScene_;           // the scene Init ran in: the start screen
  std::optional<std::string> waitingPopup_;
  engine::Handle<engine::Component> waitOwner_;  // runs OpenWhenHostReady while it lives
  bool initialised_ = false;
};

}  // namespace pq

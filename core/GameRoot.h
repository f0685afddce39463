// GameRoot: the application's root component. It lives in the boot scene beside the server
// client (NetManager), makes itself the single live instance kept across scene loads, owns
// the player state (UserManager) and the platform bridges, and runs the session start:
// first-run language, install-referrer report, device authentication and the chain of
// start-up fetches that ends in the home scene. Every server operation of the game is one of
// its facade methods: screens never talk to NetManager themselves.
//
// Facade methods return at once and report through their callbacks (an empty callback is
// skipped), on the main thread during a later frame. Failures reach the player as popups:
// the retry popup (network failure: text 20001; data missing: text 20002), a prompt with the
// server's message (a refusal), or a small tip. A Retry repeats the whole call with the
// arguments it was first given. The popups, the loading overlay, the top bar and the scene
// change belong to layers above this one: the root reaches them only through its Screens,
// which the game's composition fills in (app/GameScreens.h). A reply that cannot be read
// (not JSON, a member missing, null or not numeric) ends its handler quietly: what was
// stored before stays, nothing else happens.
//
// Lifetime: Instance is the registered root while it exists and nullptr otherwise. Callbacks
// and popups hold handles, so nothing runs on a root that is gone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ClientConfig.h"
#include "core/ReplyReader.h"
#include "core/ServerReply.h"
#include "core/UserManager.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Routine.h"
#include "engine/Sprite.h"
#include "net/NetManager.h"
#include "net/Requests.h"
#include "platform/AndroidManager.h"
#include "platform/iOSDevice.h"

namespace pq {

class CDTime;

class GameRoot : public engine::Component {
 public:
  using Action = std::function<void()>;
  using IntCallback = std::function<void(std::int32_t)>;
  using TextCallback = std::function<void(const std::string&)>;

  // The install referrer as the native helper's thread hands it over: one reference store,
  // read by the main thread once per frame.
  class ReferInfoSlot {
   public:
    void Store(std::string text) { value_.store(std::make_shared<const std::string>(std::move(text))); }
    std::shared_ptr<const std::string> Load() const { return value_.load(); }

   private:
    std::atomic<std::shared_ptr<const std::string>> value_;
  };

  // What the root shows on screen. Plain hooks, so that this layer needs none of the popup
  // framework; an empty hook shows nothing (a log line says so) and a request then goes
  // without its loading overlay.
  struct Screens {
    // The retry popup with `text`; its Retry button runs `retry`. With isQuit its close
    // button ends the game.
    std::function<void(const std::string& text, Action retry, bool isQuit)> showRetry;
    // The same popup as a prompt: the text and one button.
    std::function<void(const std::string& text, bool isQuit)> showPrompt;
    // The short-lived tip with the language text `tipId`.
    std::function<void(std::int32_t tipId)> showSmallTip;
    // Opens the loading overlay and calls `send` with its closer once it is open.
    std::function<void(std::function<void(Action close)> send)> withLoadingPopup;
    // Changes to scene `name` through a fade of `seconds` in `colour`.
    std::function<void(const std::string& name, float seconds, engine::Color colour)> loadScene;
    // Shows the player state again on the open account popup `popup` ("AccountPopup(Clone)")
    // after the account has changed under it.
    std::function<void(engine::GameObject& popup)> checkLoginState;
  };

  // Deep links, which belong to a layer above this one: `init` runs on every enable,
  // `setActive` once the device is authenticated. The game's composition fills them
  // (app/GameLinks.h); empty hooks: no links.
  struct Links {
    Action init;
    Action setActive;
  };

  static inline GameRoot* Instance = nullptr;
  static constexpr const char* InstallReferrerIsFirst = "InstallReferrerIsFirst";

  std::shared_ptr<UserManager> userManager;  // replaced by a fresh one on every enable
  engine::Handle<NetManager> netManager;     // set by the scene
  AndroidManager androidManager;
  iOSDevice iosManager;

  // The build settings (privacy and store addresses, sign-in client ids, analytics key ...)
  // for the screens that need them; set by the scene.
  ClientConfig config;
  Screens screens;  // set by the scene
  Links links;      // set by the scene

  // ---- scene settings ----
  bool isAndroid = true;
  bool isLog = false;                                  // diagnostic log on
  bool isLocal = false;                                // development server instead of production
  bool isOpenAds = true;                               // adverts allowed
  std::vector<std::shared_ptr<engine::Sprite>> icons;  // wheel icons for item types 1, 2 and 4
  // The first-run language when the runner was given one (-1: ask the device).
  std::int32_t firstRunLang = -1;

  bool isFirstIn = true;  // cleared by the home scene when it is first shown
  std::shared_ptr<ReferInfoSlot> referInfo = std::make_shared<ReferInfoSlot>();
  float safeY = 0;
  std::int32_t scoreGoal = 0;
  std::int32_t systemLang = 0;

  // ---- session ----
  std::optional<std::string> GetToken() const;
  std::string GetDevice();
  void EquipmentAuthentication(Action finshCallBack);
  void UserLogin(RepLoginBodyInfo repLoginBodyInfo, Action successCall, Action failCall);
  void ReqInstallReferrer(std::string callbackData);
  engine::Routine DelayReqInstallReferrer();

  // ---- popups ----
  void ShowRetryPopup(std::string waringTip, Action func, bool isQuit);
  void ShowPrompt(std::string waringTip, bool isQuit);
  void ShowSmallTip(std::int32_t tipId);

  // ---- facade ----
  void GetLuckyInfo(std::function<void(const LuckyPopupData&)> sucessCB);
  void GetLuckyReward(Action successCall, Action failCall);
  void GetShopData(Action sucessCB, Action failCB);
  void GetBuyGoods(CurrencyStoreltemData item, IntCallback sucessCB, Action failCB, Action defFailCB);
  void GetBoxCoolingTime(TextCallback successCall, Action fallCall);
  void GetBoxReward(TextCallback successCall, TextCallback failCall);
  void UpdateLife(IntCallback sucessCB);
  void StartGame(Action successCall);
  void GetRewardByStar(std::int32_t level, std::int32_t starNum,
                       std::function<void(std::array<std::int32_t, 2>)> successCall, Action failCall);
  void GetDoubleReward(IntCallback successCall);
  void GetCheckIncreaseSteps(Action successCall, Action failCall);
  void GetIncreaseSteps(std::int32_t type, Action successCall, Action failCall);
  void GetTaskInfo(Action sucessCB, Action failCB);
  void GetTaskReward(TaskItemData taskItem, Action sucessCB);
  void GetPropsNum(Action successCall, Action failCall);
  void GetBuyProp(std::int32_t id, std::int32_t type, IntCallback successCall, Action failCall);
  void GetUseProp(std::int32_t propId, IntCallback successCall);
  void GetActivationInfo(Action sucessCB, Action fallCall);
  void GetWeb(TextCallback successCall);
  void GetWebBgf(Action successCall);
  void Cancellation(Action finishCallback, Action failCallback);

 protected:
  void OnEnable() override;
  // Starts the session; a second root, which removes itself when enabled, starts none.
  void Start() override;
  void OnDestroy() override;

 private:
  using ReplyHandler = std::function<void(GameRoot& root, const std::string& text)>;

  engine::Handle<GameRoot> Self() { return engine::MakeHandle(this); }
  NetManager* Net() const;
  std::string LangText(std::int32_t id) const;
  void Log(const std::string& line) const;
  // Runs a reply handler; a reply that cannot be read ends it quietly (a log line only) and
  // gives false.
  bool Handle(const char* what, const std::function<void()>& body) const;
  // The success callback of a request: logs the reply, then runs `handler` on the live root;
  // `onUnreadable` runs when the reply could not be read.
  NetManager::TextCallback OnReply(const char* what, ReplyHandler handler, Action onUnreadable = nullptr);

  // ---- the facade's conversations with the server ----
  // (GameRootFacade.cpp, GameRootLevels.cpp and GameRootTasksAndGift.cpp)
  // What one facade operation does with what its call came to.
  struct Operation {
    const char* what = "";  // its name in the log
    ReplyPolicy policy;     // how its reply is read
    Action retry;           // repeats the operation: the retry popups' button
    // The transport failed; unset: the network retry popup.
    std::function<void(GameRoot& root)> failed = nullptr;
    // Every reply that could be read, whatever its outcome.
    std::function<void(GameRoot& root, const ServerReply& reply)> apply = nullptr;
    // The reply could not be read; it ends quietly besides.
    Action unreadable = nullptr;
    // The call has come back, whatever became of it (also one that was never sent); runs
    // before any of the above.
    Action settled = nullptr;
  };
  // Awaits `call`, reads its reply under the operation's policy and hands it to `apply`; once
  // a reply with usable data has been applied, announces the player state. A routine of this
  // root: nothing runs on a root that is gone.
  engine::Routine Converse(engine::RoutineWith<CallResult> call, Operation operation);
  // The shared answer to a reply without usable data: a refusal shows the server's message, a
  // data-abnormal reply the retry popup with `retry`, an ignored one nothing. True for data.
  bool Usable(const ServerReply& reply, const Action& retry);
  // `call` on this root while it exists (what a Retry repeats).
  Action Again(std::function<void(GameRoot& root)> call);
  // The three popups of the facade: network failure, data abnormal, the server's refusal.
  void NetworkRetry(Action retry);
  void DataAbnormal(Action retry);
  void Refusal(const JsonDict& reply);
  // Opens the loading overlay and calls `send` with its closer once it is open (at once,
  // without an overlay, when the screens cannot show one).
  void WithLoadingPopup(std::function<void(Action close)> send);

  // A level start is on its way: a second one is not sent (it would pay the lives twice).
  bool startingGame_ = false;

  void DetectFirstLanguage();
  void StartupChain();
  void OnWheelMapped(const LuckyPopupData& data);
  void RefreshHomeAfterAccountChange(std::int32_t tipId);
  void ShowActivationGif();
  void HandleAuthReply(const std::string& text, const Action& finshCallBack);
  void RetryAuth(const Action& finshCallBack, std::int32_t textId);

  engine::Handle<CDTime> cdTime_;  // the clocks whose wheel hook this root set
};

}  // namespace pq

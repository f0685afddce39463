/*
 * Carries a session from the boot scene to the home scene and handles account login on the way.
 * Enabling builds the player state and hands the network layer live sources for token and user id.
 * Starting then settles the language and authenticates the device, and the callback of that step
 * drives the chain of wheel, shop, web-gift entry, chest time and home scene. Login goes through
 * the same authentication with a different continuation. Reply handlers run inside a guard that
 * turns unreadable data into a log line, and callbacks that need the root later first check that
 * it still exists.
 */
#include "core/GameRoot.h"

#include "core/Const.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/ui/AnimatedImage.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/LogMgr.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "platform/KoraOnlineGameHelper.h"

namespace pq {

namespace {

using RR = ReplyReader;

// The reply text with the values of every "token" member replaced, fit for the log.
std::string WithoutTokens(const std::string& text) {
  static const std::string kKey = "\"token\"";
  std::string out;
  std::size_t pos = 0;
  while (true) {
    // The search is textual, so it also works on a reply that is not valid JSON. In
    // {"token":"abc","uid":"7"} the key is kept, abc becomes *** and the search goes on behind it.
    std::size_t key = text.find(kKey, pos);
    if (key == std::string::npos) break;
    std::size_t i = key + kKey.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == ':' || text[i] == '\t')) ++i;
    out.append(text, pos, i - pos);
    pos = i;
    // A value that is not a string, such as null, stays as it is. pos already stands behind the
    // key, so the loop still moves forward.
    if (i >= text.size() || text[i] != '"') continue;
    // A backslash and the character after it are skipped together, so an escaped quote inside the
    // value does not end it.
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    out += "\"***\"";
    // When the text breaks off inside the value, end + 1 lies beyond its size, and the append
    // after the loop would throw for such a position.
    pos = std::min(end + 1, text.size());
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Nothing is decoded here: the sprite takes over the bytes as they were downloaded.
std::shared_ptr<engine::Sprite> SpriteOfBytes(const std::string& name, std::vector<std::uint8_t> bytes) {
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = name;
  sprite->encoded = std::move(bytes);
  return sprite;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void GameRoot::OnEnable() {
  // The first root to be enabled registers itself; the same root enabled again takes neither
  // branch.
  if (Instance == nullptr) {
    Instance = this;
    gameObject()->DontDestroyOnLoad();
  } else if (Instance != this) {
    // A second root (its scene was loaded again) removes itself; its enable step still runs.
    engine::Destroy(gameObject());
  }

  if (NetManager* net = Net()) {
    // The hooks hold a handle and look up the user manager when called, so they follow its
    // replacement further down and fall back to plain defaults once the root is gone.
    auto self = Self();
    net->isLocalSwitch = [self] { return self.alive() && self->isLocal; };
    net->tokenSource = [self]() -> std::optional<std::string> {
      return self.alive() ? self->GetToken() : std::nullopt;
    };
    net->uidSource = [self] { return self.alive() && self->userManager ? self->userManager->uid : "0"; };
    net->platform = Const::kPlatform;
  }

  userManager = std::make_shared<UserManager>();
  userManager->Init();

  androidManager = AndroidManager();
  androidManager.Init();
  iosManager = iOSDevice();
  iosManager.Init();

  if (Instance == this) {
    auto self = Self();
    LogMgr::GetInstance().isLogSwitch = [self] { return self.alive() && self->isLog; };
    CDTime* clocks = CDTime::GetInstance();
    // Weak, so that the clocks do not keep a replaced user manager alive. The hook is bound to the
    // manager created above, so it has to be set again on each enable of the registered root.
    clocks->onLuckyChanged = [user = std::weak_ptr<UserManager>(userManager)](bool canSpin) {
      if (auto um = user.lock()) um->canLucky = canSpin;
    };
    // A handle, because the clocks may be destroyed before this root; OnDestroy then gets null and
    // leaves them alone.
    cdTime_ = engine::MakeHandle(clocks);
  }

  // Comes last, when the user manager and both platform bridges are in place.
  if (links.init) links.init();
}

void GameRoot::Start() {
  if (Instance != this) return;  // a removed second root starts no session

  KoraOnlineGameHelper::Instance().Init(false);

  // The flag is saved once the server has answered the report readably; until then each start asks
  // for the referrer again.
  if (!PlayerPrefsDataMgr::Instance().LoadValue<bool>("IsHaveRefer")) {
    // Runs on the helper's thread: only the store happens there.
    std::shared_ptr<ReferInfoSlot> slot = referInfo;
    // The callback shares ownership of the slot and knows nothing of the root, so an answer that
    // comes after the root is gone still has a valid place to go.
    KoraOnlineGameHelper::Instance().InitInstallReferrer([slot](const std::string& data) { slot->Store(data); });
    StartRoutine(DelayReqInstallReferrer());
  }

  DetectFirstLanguage();

  auto self = Self();
  // The chain hangs on this callback, so it begins after whichever attempt succeeds, the first or
  // a retried one.
  EquipmentAuthentication([self] {
    if (self.alive()) self->StartupChain();
  });
}

void GameRoot::OnDestroy() {
  if (Instance == this) {
    // Only the registered root set the clocks' hook.
    if (CDTime* clocks = cdTime_.get()) clocks->onLuckyChanged = nullptr;
    Instance = nullptr;
  }
}

// ---------------------------------------------------------------- helpers

NetManager* GameRoot::Net() const {
  // Callers must test for null. EquipmentAuthentication and UserLogin then return with neither
  // callback nor popup, and this warning is the only trace.
  NetManager* net = netManager.get();
  if (!net) engine::Log::Warning("GameRoot has no NetManager: the server cannot be reached");
  return net;
}

std::string GameRoot::LangText(std::int32_t id) const { return LangManager::GetInstance().UpdateLang(id); }

void GameRoot::Log(const std::string& line) const { LogMgr::GetInstance().Log(line); }

bool GameRoot::Handle(const char* what, const std::function<void()>& body) const {
  // Only ReplyError is caught; other exceptions pass through. Nothing is rolled back: what the
  // body stored before the throw stays, and the rest of it is skipped.
  try {
    body();
    return true;
  } catch (const ReplyError& e) {
    Log(std::string(what) + " 回复无法处理: " + e.what());
    return false;
  }
}

// what is kept as a bare pointer, so it must outlive the request, as a string literal does.
// onUnreadable follows a ReplyError, not a handler that merely returns early.
NetManager::TextCallback GameRoot::OnReply(const char* what, ReplyHandler handler, Action onUnreadable) {
  auto self = Self();
  return [self, what, handler = std::move(handler), onUnreadable = std::move(onUnreadable)](const std::string& text) {
    GameRoot* root = self.get();
    if (!root) return;
    root->Log(std::string(what) + ": " + text);
    if (!root->Handle(what, [&] { handler(*root, text); }) && onUnreadable) onUnreadable();
  };
}

// isQuit is false here, unlike in RetryAuth, so closing this popup does not end the game.
void GameRoot::NetworkRetry(Action retry) { ShowRetryPopup(LangText(20001), std::move(retry), false); }

void GameRoot::DataAbnormal(Action retry) { ShowRetryPopup(LangText(20002), std::move(retry), false); }

void GameRoot::Refusal(const JsonDict& reply) { ShowPrompt(RR::Text(reply, "message"), false); }

void GameRoot::WithLoadingPopup(std::function<void(Action close)> send) {
  if (!screens.withLoadingPopup) {
    engine::Log::Warning("GameRoot has no loading overlay: the request goes without it");
    // A lambda that does nothing, not an empty Action: calling an empty std::function throws, and
    // send may call its closer without testing it.
    send([] {});
    return;
  }
  screens.withLoadingPopup(std::move(send));
}

// ---------------------------------------------------------------- popups

void GameRoot::ShowRetryPopup(std::string waringTip, Action func, bool isQuit) {
  // Without the hook the retry action is dropped, so the failed operation ends here.
  if (!screens.showRetry) {
    engine::Log::Warning("GameRoot has no retry popup: not shown: " + waringTip);
    return;
  }
  screens.showRetry(waringTip, std::move(func), isQuit);
}

void GameRoot::ShowPrompt(std::string waringTip, bool isQuit) {
  if (!screens.showPrompt) {
    engine::Log::Warning("GameRoot has no prompt: not shown: " + waringTip);
    return;
  }
  screens.showPrompt(waringTip, isQuit);
}

void GameRoot::ShowSmallTip(std::int32_t tipId) {
  if (!screens.showSmallTip) {
    engine::Log::Warning("GameRoot has no small tip: tip " + std::to_string(tipId) + " not shown");
    return;
  }
  screens.showSmallTip(tipId);
}

// ---------------------------------------------------------------- session

std::optional<std::string> GameRoot::GetToken() const { return userManager ? userManager->token : std::nullopt; }

std::string GameRoot::GetDevice() { return androidManager.GetDevice(); }

void GameRoot::DetectFirstLanguage() {
  // A language already stored wins, even over firstRunLang.
  if (engine::PlayerPrefs::HasKey("Lang")) return;
  std::int32_t lang = 0;
  // The runner's 0, 1 or 2 is taken as it is; -1 or 7, for example, leaves the choice to the
  // device's answer.
  if (firstRunLang >= 0 && firstRunLang <= 2) {
    lang = firstRunLang;
  } else {
    std::optional<std::string> answer = androidManager.GetLanguage();
    // "zh" gives 1 and "tc" gives 2. Any other text gives 0, and so does no answer, because an
    // empty optional equals no string.
    lang = answer == "zh" ? 1 : answer == "tc" ? 2 : 0;
  }
  PlayerPrefsDataMgr::Instance().SaveValue<std::int32_t>("Lang", lang);
  systemLang = lang;
}

// Closing this popup ends the game, as no session exists without authentication. Retry passes on
// the same callback, so whatever waited for the first attempt resumes unchanged.
void GameRoot::RetryAuth(const Action& finshCallBack, std::int32_t textId) {
  auto self = Self();
  ShowRetryPopup(
      LangText(textId),
      [self, finshCallBack] {
        if (self.alive()) self->EquipmentAuthentication(finshCallBack);
      },
      true);
}

// finshCallBack runs only at the end of an accepted reply. A refusal or status 2 ends in a prompt,
// a network failure or lacking data in RetryAuth, and an unreadable reply in a log line.
void GameRoot::EquipmentAuthentication(Action finshCallBack) {
  std::string device = GetDevice();
  Log("Device:" + device);
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  net->Send(
      net->Call(protocol::AuthDevice, device),
      [self, finshCallBack](const std::string& text) {
        if (self.alive()) self->HandleAuthReply(text, finshCallBack);
      },
      [self, finshCallBack] {
        if (self.alive()) self->RetryAuth(finshCallBack, 20001);
      });
}

void GameRoot::HandleAuthReply(const std::string& text, const Action& finshCallBack) {
  Log("设备验证成功:" + WithoutTokens(text));
  Handle("设备验证", [&] {
    using E = protocol::Envelope;
    using A = protocol::AppInfo;
    using L = protocol::PhysicalStrengthInfo;
    using U = protocol::UserInfo;
    using D = protocol::AuthDeviceData;
    // Values are stored as they are read, so an early return keeps the earlier ones: a reply with
    // an empty token has already set num_lives and currentNum when the retry popup appears.
    UserManager& um = *userManager;
    auto reply = RR::Object(text);
    if (RR::IsMissingOrEmpty(reply)) return RetryAuth(finshCallBack, 20002);
    // A reply without a code is dropped with neither popup nor retry, unlike an empty reply.
    if (!RR::HasValue(*reply, E::code)) return;
    if (RR::Read<E::code>(*reply) != E::kSuccess) return ShowPrompt(RR::Read<E::message>(*reply), true);
    if (!RR::HasValue(*reply, E::data) || RR::Text(*reply, E::data.name).empty())
      return RetryAuth(finshCallBack, 20002);

    JsonDict data = RR::Obj(*reply, E::data.name);
    JsonDict app = RR::Read<D::appInfo>(data);
    JsonDict life = RR::Read<A::physicalStrengthInfo>(app);
    std::int32_t lives = RR::Read<L::currentNum>(life);
    engine::PlayerPrefs::SetInt("num_lives", lives);
    um.currentNum = lives;
    um.lessPhysical = RR::Read<L::lessPhysical>(life);
    // These two may be absent from the reply; the user manager then keeps the values it had.
    if (RR::HasValue(app, A::reviveNum)) um.reviveNum = RR::Read<A::reviveNum>(app);
    if (RR::HasValue(app, A::propPrice)) um.propPrice = RR::Read<A::propPrice>(app);
    um.nextRecoveryCountDown = RR::Read<L::nextRecoveryCountDown>(life);
    if (RR::Read<D::token>(data).empty()) return RetryAuth(finshCallBack, 20002);
    um.UpdateLife(life);

    std::optional<JsonDict> user = RR::ReadOrNull<D::userInfo>(data);
    if (RR::IsMissingOrEmpty(user)) return RetryAuth(finshCallBack, 20002);
    um.uid = RR::Read<U::uid>(*user);
    Log("设备验证登录状态：" + RR::Text(*user, U::status.name));  // as the text it came as
    um.passLevel = RR::Read<U::passLevel>(*user);
    um.status = RR::Read<U::status>(*user);

    if (um.status == 1) {
      std::string url = RR::Read<U::avatar>(*user);
      if (NetManager* net = Net()) {
        auto self = Self();
        // The download runs beside the session: authentication goes on at once, and the picture
        // goes to whichever user manager the root holds when the bytes arrive.
        StartRoutine(net->ReadyLoadIcon(url, [self](std::vector<std::uint8_t> bytes) {
          if (!self.alive()) return;
          self->Log("预加载头像：" + self->userManager->avatar.value_or(""));
          self->userManager->avatarSprite = SpriteOfBytes("avatar", std::move(bytes));
        }));
      }
    }
    // Stops before the announcement and the callback, so neither the start-up chain nor the rest
    // of a login runs, although uid, passLevel and status are already stored.
    if (um.status == 2) return ShowPrompt(LangText(10009), true);

    // State first, then the announcement, then the callback: listeners and the next step both find
    // the new values.
    um.UpdateInformation(user, true);
    UserManager::AnnounceChange();
    if (finshCallBack) finshCallBack();
  });
}

void GameRoot::UserLogin(RepLoginBodyInfo repLoginBodyInfo, Action successCall, Action failCall) {
  std::string device = GetDevice();
  // Overwrites whatever device the caller passed, before retry copies the body.
  repLoginBodyInfo.device = device;
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  // Holds copies of the body and both callbacks, since the caller has long returned when the
  // player presses Retry. Each attempt reports for itself: failCall may run after a network
  // failure and successCall after the retry.
  auto retry = [self, repLoginBodyInfo, successCall, failCall] {
    if (self.alive()) self->UserLogin(repLoginBodyInfo, successCall, failCall);
  };
  net->Send(
      net->Call(protocol::BindingLogin, repLoginBodyInfo),
      [self, retry, successCall, failCall](const std::string& text) {
        GameRoot* root = self.get();
        if (!root) return;
        root->Log("登录信息：" + WithoutTokens(text));
        root->Handle("登录", [&] {
          using E = protocol::Envelope;
          auto reply = RR::Object(text);
          // An empty reply counts as a network failure (text 20001), while a success code without
          // data counts as abnormal data (text 20002).
          if (RR::IsMissingOrEmpty(reply)) return root->NetworkRetry(retry);
          if (RR::Read<E::code>(*reply) != E::kSuccess) {
            if (failCall) failCall();
            return root->Refusal(*reply);
          }
          if (!RR::HasValue(*reply, E::data)) return root->DataAbnormal(retry);
          std::optional<JsonDict> data = RR::ObjOrNull(*reply, E::data.name);
          if (RR::IsMissingOrEmpty(data)) return root->DataAbnormal(retry);
          root->userManager->UpdateInformation(RR::ReadOrNull<protocol::BindingLoginData::userInfo>(*data), true);
          UserManager::AnnounceChange();

          // Authenticate again as the bound account, then refresh the home screen's data.
          root->EquipmentAuthentication([self, successCall] {
            // Each step starts in the callback of the one before and tests the root anew, because
            // it can disappear between two replies. successCall therefore runs last, once the shop
            // data is in.
            if (!self.alive()) return;
            self->GetWebBgf([self, successCall] {
              if (!self.alive()) return;
              self->ShowActivationGif();
              self->GetShopData(
                  [self, successCall] {
                    if (!self.alive()) return;
                    self->RefreshHomeAfterAccountChange(10006);
                    if (successCall) successCall();
                  },
                  nullptr);
            });
          });
        });
      },
      [self, retry, failCall] {
        GameRoot* root = self.get();
        if (!root) return;
        if (failCall) failCall();
        root->NetworkRetry(retry);
      });
}

void GameRoot::ShowActivationGif() {
  // Without this button, an animated image on or below it, or an address, nothing is loaded and no
  // message appears.
  engine::GameObject* button = engine::GameObject::Find("PayPalBtn");
  if (!button) return;
  auto* image = button->GetComponent<engine::ui::AnimatedImage>();
  if (!image) image = button->GetComponentInChildren<engine::ui::AnimatedImage>();
  const std::optional<std::string>& url = userManager->activationGifUrl();
  if (!image || !url || url->empty()) return;
  NetManager* net = Net();
  if (!net) return;
  // The image may be destroyed with its scene while the bytes load; the callback then finds the
  // handle empty and drops them.
  auto target = engine::MakeHandle(image);
  StartRoutine(net->ReadyLoadGif(*url, [target](std::vector<std::uint8_t> bytes) {
    engine::ui::AnimatedImage* img = target.get();
    if (!img) return;
    img->sprite = SpriteOfBytes("activationGif", std::move(bytes));
    img->playing = true;
    img->Restart();
  }));
}

void GameRoot::RefreshHomeAfterAccountChange(std::int32_t tipId) {
  // The top bar has shown each reply of the change as it was announced; the red dots are
  // asked again by name, the task dot with a fresh task list.
  EventCenter& events = EventCenter::GetInstance();
  for (const char* name : {"CheckAccountRedDot", "CheckLuckyRedDot", "CheckShopRedDot", "CheckChestRedDot",
                           "CheckTaskRedDot", "UpdateHomeLevel"})
    events.EventTrigger(name);
  ShowSmallTip(tipId);
}

engine::Routine GameRoot::DelayReqInstallReferrer() {
  std::shared_ptr<ReferInfoSlot> slot = referInfo;
  // Token and referrer text may arrive in either order, the text from another thread. If one of
  // them never comes, the routine goes on waiting and nothing is sent.
  engine::WaitUntil ready{[this, slot] { return userManager && userManager->token && slot->Load(); }};
  co_await std::move(ready);
  // This local share keeps the text alive even if the helper stores another one. It cannot be
  // null, as the wait saw a value and Store never puts null in.
  std::shared_ptr<const std::string> data = slot->Load();
  // The session token is a credential: the log only says that one is held.
  Log("邀请token: 已持有, 回调为: " + *data);
  ReqInstallReferrer(*data);
}

void GameRoot::ReqInstallReferrer(std::string callbackData) {
  // "-1" is the default for a key that was never set, so any other stored value stops the report.
  if (engine::PlayerPrefs::GetString(InstallReferrerIsFirst, "-1") != "-1") return;
  NetManager* net = Net();
  if (!net) return;
  protocol::ReqInstallReferrerInfo body{std::move(callbackData)};
  // Failures have no callbacks here: the report is a background matter, and the player sees no
  // popup for it.
  net->Send(net->Call(protocol::ReqInstallReferrer, body),
            OnReply("邀请信息",
                    [](GameRoot&, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      RR::Read<protocol::Envelope::code>(*reply);  // must be a number; its value does not matter
                      PlayerPrefsDataMgr::Instance().SaveValue("IsHaveRefer", true);
                    }),
            nullptr, nullptr);
}

// ---------------------------------------------------------------- start-up chain

void GameRoot::StartupChain() {
  // S1: authenticated; a link kept back since the launch opens now.
  if (links.setActive) links.setActive();
  auto self = Self();
  // Only success is reported back, so the chain rests here until the wheel data has arrived.
  GetLuckyInfo([self](const LuckyPopupData& data) {
    if (self.alive()) self->OnWheelMapped(data);
  });
}

void GameRoot::OnWheelMapped(const LuckyPopupData& data) {
  // S2: map every wheel item to its icon; the shop is fetched once the eighth is mapped.
  UserManager& um = *userManager;
  um.luckyItems = data.luckyItems;
  // The count must start at 0 for each new list, or the test against 8 below would hit at the
  // wrong item.
  um.loadedNum = 0;
  auto self = Self();
  for (const LuckyItem& item : um.luckyItems) {
    // Types 1, 2 and 4 take places 0, 1 and 2 of icons, so an item of type 4 gets icons[2]; type 3
    // gives -1.
    int index = item.type == 1 ? 0 : item.type == 2 ? 1 : item.type == 4 ? 2 : -1;
    if (index < 0) {
      engine::Log::Warning("wheel item " + std::to_string(item.id) + " has type " + std::to_string(item.type) +
                           ", which has no icon: start-up stops here");
      return;
    }
    if (um.luckyIcon.icons.Contains(item.id)) {
      engine::Log::Warning("wheel item id " + std::to_string(item.id) + " appears twice: start-up stops here");
      return;
    }
    // When the scene set too few icons, the item is entered with a null sprite and still counted,
    // so a lacking picture does not hold up the start.
    um.luckyIcon.icons.Add(item.id, index < static_cast<int>(icons.size()) ? icons[index] : nullptr);
    // Testing for equality fetches the shop once: a ninth item raises the count to 9 and passes
    // by. With fewer than eight items the chain goes no further.
    if (++um.loadedNum == 8) {
      GetShopData(
          [self] {
            // S3: shop stored.
            if (!self.alive()) return;
            self->GetWebBgf([self] {
              // S4: web-gift entry stored.
              if (!self.alive()) return;
              self->GetBoxCoolingTime(
                  [self](const std::string& remainTime) {
                    // S5: the chest's cooling time, then the home scene.
                    if (!self.alive()) return;
                    // The time arrives as text. If it is not a number, start-up ends with a log
                    // line and the home scene is not loaded.
                    std::optional<std::int32_t> ms = RR::ParseInt(remainTime);
                    if (!ms) {
                      self->Log("宝箱冷却时间无法读取: " + remainTime);
                      return;
                    }
                    // The clock gets the chest's time before the scene change is requested, so the
                    // home scene does not start ahead of it.
                    CDTime::GetInstance()->CheckChestCD(*ms);
                    if (self->screens.loadScene)
                      self->screens.loadScene("HomeScene", 1, engine::Color::black());
                    else
                      engine::Log::Warning("GameRoot cannot change scenes: the home scene is not loaded");
                  },
                  nullptr);
            });
          },
          nullptr);
    }
  }
}

}  // namespace pq

// NetManager: the game server's client, a component of the first scene. It picks the base
// address, sends enveloped POST requests and plain GET requests as routines, downloads images,
// and offers one method per server endpoint. Every method returns at once; what the caller
// learns comes through its callbacks, which run on the main thread during a frame (never
// inside the call itself). A missing callback is skipped.
//
// Outcomes: a POST calls its failure callback on a connection error (time-out included), an
// HTTP status of 400 or above, or a reply body that could not be taken; a GET treats the last
// case as success. Otherwise the success callback gets the reply body as text, unread.
// A request whose envelope or headers cannot be built is logged and ends without a callback.
//
// Lifetime: requests belong to the routines that run them. Destroying or deactivating this
// component ends its routines and drops their requests without callbacks. Image downloads may
// run on another component; they end quietly if this one is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "net/ClientSettings.h"
#include "net/HttpClient.h"
#include "net/ReqUserInfo.h"
#include "net/Requests.h"

namespace pq {

class NetManager : public engine::Component {
 public:
  using TextCallback = std::function<void(const std::string&)>;
  using Action = std::function<void()>;
  using BytesCallback = std::function<void(std::vector<std::uint8_t>)>;

  explicit NetManager(ClientSettings settings = {});
  ~NetManager() override;

  // Base addresses, time-outs and envelope keys; read afresh by every request.
  ClientSettings settings;
  // Supplied by the root object, asked for every request: whether the development server is
  // meant (unset: production), and the session token (unset or empty: no "token" header).
  std::function<bool()> isLocalSwitch;
  std::function<std::optional<std::string>()> tokenSource;
  // The reconnection callback of the most recent failed request. Nothing here invokes it.
  Action reconnectionCallback;

  // The development base address when isLocalSwitch() is true, else the production one.
  std::string URL() const;

  // One enveloped POST to `url`: the form field "reqBody" carries headerInfo.content; headers
  // Content-Type, token, rcs, platform, reqID, reqTag in that order, each only when set.
  // An empty headerInfo ends the routine without a callback.
  engine::Routine HttpPost(std::string url, std::optional<ReqUserInfo> headerInfo, TextCallback successCB,
                           Action failCB, Action reconnectionCB);
  // One GET of `url` with the "token" header, and reqID/reqTag when `info` is given.
  engine::Routine HttpGet(std::string url, std::optional<ReqUserInfo> info, TextCallback successCallball,
                          Action failCallball, Action reconnectionCB);

  // Downloads the bytes at `url` (no session header is sent to image hosts). Any failure, an
  // empty body included, waits settings.imageRetryWaitSeconds of game time and starts a new
  // download on this component, for as long as it exists.
  engine::Routine ReadyLoadIcon(std::string url, BytesCallback sucessCB);
  // The same download; its retries go through ReadyLoadIcon.
  engine::Routine ReadyLoadGif(std::string url, BytesCallback sucessCB);

  // ---- identity endpoints (POST, with the "rcs" and "platform" headers) ----
  // Body {"device": device}: the device text goes in as it is when it is a complete JSON value,
  // and as a JSON string otherwise, so no device text can change the body's structure.
  void AuthDevice(std::string uid, std::string device, std::string platform, TextCallback successCB, Action failCB);
  // Body: the record's JSON; `device` travels inside the record only.
  void BindingLogin(std::string uid, std::string device, std::string platform, RepLoginBodyInfo repLoginBodyInfo,
                    TextCallback successCB, Action failCB);
  // Body: the device text itself.
  void Cancellation(std::string uid, std::string device, std::string platfrom, TextCallback successCB, Action failCB);

  // ---- other POST endpoints: `param` is the body's JSON text ----
  void ReqInstallReferrer(std::string uid, std::string param, TextCallback successCallball, Action failCallball,
                          Action reconnectionCB);
  void GetLuckyDrawReward(std::string uid, std::string param, TextCallback successCallball, Action failCallball,
                          Action reconnectionCB);
  void GetBuyGoods(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void GetTaskReward(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void StartGame(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void GetRewardByStar(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void GetDoubleReward(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void GetBoxReward(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void GetIncreaseSteps(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                        Action reconnectionCB);
  void GetUseProp(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);
  void GetBuyProp(std::string uid, std::string param, TextCallback sucessCB, Action failCB, Action reconnectionCB);

  // ---- GET endpoints (header "token" only) ----
  void GetLuckyInfo(TextCallback successCB, Action failCB, Action reconnectionCB);
  void GetShopData(TextCallback sucessCB, Action failCB, Action reconnectionCB);
  // uid and param are accepted and not sent: the server knows the player from the token.
  void GetTaskInfo(std::string uid, std::string param, TextCallback successCallball, Action failCallball,
                   Action reconnectionCB);
  void GetActivationInfo(TextCallback successCallball, Action failCallball, Action reconnectionCB);
  void UpdateLife(TextCallback successCallball, Action failCallball, Action reconnectionCB);
  void GetBoxCoolingTime(TextCallback successCallball, Action failCallball, Action reconnectionCB);
  void GetCheckIncreaseSteps(TextCallback successCallball, Action failCallball, Action reconnectionCB);
  void GetPropsNum(TextCallback successCallball, Action failCallball, Action reconnectionCB);
  void GetWeb(TextCallback successCallball, Action failCallball, Action reconnectionCB);
  void GetWebBgf(TextCallback successCallball, Action failCallball, Action reconnectionCB);

  // The device authentication body for `device` (see AuthDevice).
  static std::string AuthDeviceBody(std::string_view device);

  // The transport, for code that polls it directly (tests, tools).
  HttpClient& http() { return *http_; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The envelope for `body`; for an identity request (platform set) also "rcs" and "platform".
  // Logs and returns nullopt when it cannot be built.
  std::optional<ReqUserInfo> BuildEnvelope(std::string_view path, const std::string& body, const std::string& uid,
                                           const std::optional<std::string>& platform) const;
  void StartPost(std::string path, std::string body, std::string uid, std::optional<std::string> platform,
                 TextCallback successCB, Action failCB, Action reconnectionCB);
  void StartGet(std::string path, TextCallback successCB, Action failCB, Action reconnectionCB);
  engine::Routine PostTask(std::string path, std::string body, std::string uid, std::optional<std::string> platform,
                           TextCallback successCB, Action failCB, Action reconnectionCB);
  engine::Routine LoginTask(std::string uid, std::string platform, RepLoginBodyInfo body, TextCallback successCB,
                            Action failCB);
  // Sends `request` and waits for its end; `reply` stays empty when it could not be sent or the
  // transport went away.
  engine::Routine Exchange(HttpRequest request, std::shared_ptr<std::optional<HttpResponse>> reply);
  std::optional<std::string> CurrentToken() const;
  void DetachPoller();

  std::shared_ptr<HttpClient> http_;
  bool pollerAttached_ = false;
};

}  // namespace pq

// NetManager: the game server's client, a component of the first scene. It picks the base
// address, makes one call per endpoint descriptor (protocol/Endpoints.h): an enveloped POST or
// a plain GET, as the descriptor says, and downloads images.
//
//   CallResult result = co_await net.Call(protocol::StartGame, protocol::ReqStartGameData{level});
//
// A call is a routine that ends with a CallResult: the reply body as text (unread), a
// transport failure, or nothing sent. A POST fails on a connection error (time-out included),
// an HTTP status of 400 or above, or a reply body that could not be taken; a GET treats the
// last case as a reply (the body as far as it came). A request whose envelope or headers
// cannot be built is logged and comes to nothing sent. Send runs a call for code that is not a
// routine and reports through callbacks, on the main thread during a frame (never inside the
// call itself); a missing callback is skipped, and nothing sent calls none.
//
// Lifetime: a call belongs to the routine that awaits it. Calls made with Send are routines of
// this component: destroying or deactivating it ends them and drops their requests without
// callbacks. A call awaited elsewhere comes to nothing sent once this component is gone, and
// ends with its routine. Image downloads may run on another component; they end quietly if
// this one is gone.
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
#include "protocol/Endpoints.h"
#include "protocol/RecordJson.h"

namespace pq {

// What one call to the server came to.
struct CallResult {
  enum class Outcome {
    NotSent,  // the request could not be made (logged), or the client went away meanwhile
    Failed,   // the transport failed (see NetManager)
    Replied,  // `text` holds the reply body
  };
  Outcome outcome = Outcome::NotSent;
  std::string text;
  const protocol::Endpoint* endpoint = nullptr;  // the endpoint called (none for HttpPost, HttpGet)
};

class NetManager : public engine::Component {
 public:
  using TextCallback = std::function<void(const std::string&)>;
  using Action = std::function<void()>;
  using BytesCallback = std::function<void(std::vector<std::uint8_t>)>;

  explicit NetManager(ClientSettings settings = {});
  ~NetManager() override;

  // Base addresses, time-outs and envelope keys; read afresh by every request.
  ClientSettings settings;
  // The platform code of the identity endpoints' "platform" header.
  std::string platform;
  // Supplied by the root object, asked for every request: whether the development server is
  // meant (unset: production), the session token (unset or empty: no "token" header) and the
  // player's uid that envelopes are sealed for (unset: "0").
  std::function<bool()> isLocalSwitch;
  std::function<std::optional<std::string>()> tokenSource;
  std::function<std::string()> uidSource;
  // The reconnection callback of the most recent failed request. Nothing here invokes it.
  Action reconnectionCallback;

  // The development base address when isLocalSwitch() is true, else the production one.
  std::string URL() const;

  // ---- calls ----
  // A POST whose body is the request record's JSON.
  template <protocol::RequestRecord R>
  engine::RoutineWith<CallResult> Call(protocol::EndpointFor<R> endpoint, const R& body) {
    return Start(endpoint.endpoint, protocol::ToJsonText(body));
  }
  // A GET; or a POST whose body is made of the device text: {"device": device} for device
  // authentication (the text goes in as it is when it is a complete JSON value, as a JSON
  // string otherwise, so no device text can change the body's structure), the text itself for
  // the account cancellation.
  engine::RoutineWith<CallResult> Call(protocol::EndpointFor<protocol::NoBody> endpoint, std::string_view device = {});

  // Runs `call` on this component and reports through callbacks: the reply text to
  // `successCB`; a failure keeps `reconnectionCB` in reconnectionCallback, then runs `failCB`.
  //   net.Send(net.Call(protocol::GetShopData), onReply, onFailure);
  void Send(engine::RoutineWith<CallResult> call, TextCallback successCB, Action failCB,
            Action reconnectionCB = nullptr);

  // One enveloped POST to `url`: the form field "reqBody" carries headerInfo.content; headers
  // Content-Type, token, rcs, platform, reqID, reqTag in that order, each only when set.
  // An empty headerInfo ends the routine without a callback.
  engine::Routine HttpPost(std::string url, std::optional<ReqUserInfo> headerInfo, TextCallback successCB,
                           Action failCB, Action reconnectionCB);
  // One GET of `url` with the "token" header, and reqID/reqTag when `info` is given.
  engine::Routine HttpGet(std::string url, std::optional<ReqUserInfo> info, TextCallback successCallball,
                          Action failCallball, Action reconnectionCB);

  // Downloads the bytes at `url` (no session header is sent to image hosts). Any failure, a
  // body that is not a picture (PictureBytes) included, waits settings.imageRetryWaitSeconds of game time and starts a
  // new download on this component, for as long as it exists.
  engine::Routine ReadyLoadIcon(std::string url, BytesCallback sucessCB);
  // The same download; its retries go through ReadyLoadIcon.
  engine::Routine ReadyLoadGif(std::string url, BytesCallback sucessCB);

  // The device authentication body for `device` (see Call).
  static std::string AuthDeviceBody(std::string_view device);

  // The transport, for code that polls it directly (tests, tools).
  HttpClient& http() { return *http_; }
  // The same transport for code that may outlive this component: it expires when this
  // component is deleted. Lock it only for the length of one use, never keep the lock.
  std::weak_ptr<HttpClient> httpWhileAlive() const { return http_; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The call of `endpoint` with the body text `body` (unused by a GET).
  engine::RoutineWith<CallResult> Start(const protocol::Endpoint& endpoint, std::string body);
  engine::Routine Run(const protocol::Endpoint& endpoint, std::string body, std::shared_ptr<CallResult> out);
  engine::Routine Report(engine::RoutineWith<CallResult> call, TextCallback successCB, Action failCB,
                         Action reconnectionCB);
  // The envelope for `body`, sealed for `uid`; for an identity request also "rcs" and
  // "platform". Logs and returns nullopt when it cannot be built.
  std::optional<ReqUserInfo> BuildEnvelope(std::string_view path, const std::string& body, const std::string& uid,
                                           bool identity) const;
  HttpRequest PostRequest(std::string url, const ReqUserInfo& envelope) const;
  HttpRequest GetRequest(std::string url, const std::optional<ReqUserInfo>& info) const;
  // Sends `request` and tells what came of it.
  engine::RoutineWith<CallResult> Transfer(HttpRequest request);
  engine::Routine TransferInto(HttpRequest request, std::shared_ptr<CallResult> out);
  // Sends `request` and waits for its end; `reply` stays empty when it could not be sent or the
  // transport went away.
  engine::Routine Exchange(HttpRequest request, std::shared_ptr<std::optional<HttpResponse>> reply);
  std::optional<std::string> CurrentToken() const;
  std::string CurrentUid() const;
  void DetachPoller();

  std::shared_ptr<HttpClient> http_;
  bool pollerAttached_ = false;
};

}  // namespace pq

/*
 * Turns endpoint calls and image downloads into HTTP requests and waits for them as routines. A
 * call passes from Start to Run, which builds the address and the request, then through Transfer
 * and TransferInto to Exchange, which hands it to HttpClient and waits. Results travel back in
 * shared boxes rather than members, so a routine can finish after this component is gone. Report
 * turns a result into callbacks, while ReadyLoadIcon uses Exchange directly and adds retries. The
 * client makes progress only while it is polled, which Awake arranges with the engine.
 */
#include "net/NetManager.h"

#include "engine/Engine.h"
#include "engine/Handle.h"
#include "engine/Log.h"
#include "framework/JsonManager.h"
#include "net/PictureBytes.h"
#include "net/SafetyManager.h"

namespace pq {

namespace {

// Stops a transfer when the routine waiting for it ends early (its owner was destroyed or
// deactivated); a finished transfer is unknown to the client by then and nothing happens.
struct CancelOnExit {
  // Weak, so that a waiting routine does not keep the client alive after its NetManager is
  // deleted.
  std::weak_ptr<HttpClient> client;
  HttpClient::RequestId id;
  ~CancelOnExit() {
    if (auto c = client.lock()) c->Cancel(id);
  }
};

void Dropped(std::string_view path, std::string_view why) {
  engine::Log::Warning("server request " + std::string(path) + " not sent: " + std::string(why));
}

}  // namespace

NetManager::NetManager(ClientSettings settings)
    : settings(std::move(settings)), http_(std::make_shared<HttpClient>()) {}

// The engine holds a raw pointer to the client, so it must be detached before http_ is released.
// After OnDestroy this second call does nothing, because the flag is already cleared.
NetManager::~NetManager() { DetachPoller(); }

void NetManager::Awake() {
  if (!pollerAttached_) {
    engine::Engine::current().AddPoller(http_.get());
    pollerAttached_ = true;
  }
}

void NetManager::OnDestroy() { DetachPoller(); }

void NetManager::DetachPoller() {
  // The engine may already be gone when the destructor runs, so it is asked for only if it exists.
  if (pollerAttached_ && engine::Engine::exists()) engine::Engine::current().RemovePoller(http_.get());
  pollerAttached_ = false;
}

std::string NetManager::URL() const {
  bool local = isLocalSwitch && isLocalSwitch();
  // Trailing slashes are stripped because Run appends the endpoint path directly and puts no
  // separator of its own between them.
  std::string base = local ? settings.developmentBaseUrl : settings.productionBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::optional<std::string> NetManager::CurrentToken() const {
  if (!tokenSource) return std::nullopt;
  auto token = tokenSource();
  // An empty token counts as no token, so the request goes out without the header instead of with
  // an empty one.
  if (!token || token->empty()) return std::nullopt;
  return token;
}

std::string NetManager::CurrentUid() const { return uidSource ? uidSource() : "0"; }

// ---------------------------------------------------------------- calls

engine::RoutineWith<CallResult> NetManager::Call(protocol::EndpointFor<protocol::NoBody> endpoint,
                                                 std::string_view device) {
  const protocol::Endpoint& e = endpoint.endpoint;
  return Start(e, e.body == protocol::Body::DeviceObject ? AuthDeviceBody(device) : std::string(device));
}

engine::RoutineWith<CallResult> NetManager::Start(const protocol::Endpoint& endpoint, std::string body) {
  auto out = std::make_shared<CallResult>();
  // The result and the routine both keep the endpoint by address, so the Endpoint must outlive
  // them. The box starts as NotSent, and any early end of Run leaves it so.
  out->endpoint = &endpoint;
  return {Run(endpoint, std::move(body), out), out};
}

engine::Routine NetManager::Run(const protocol::Endpoint& endpoint, std::string body, std::shared_ptr<CallResult> out) {
  std::string url = URL() + std::string(endpoint.path);
  std::optional<HttpRequest> request;
  if (endpoint.method == protocol::Method::Get) {
    // A GET ignores the body and carries no envelope, so building it cannot fail here.
    request = GetRequest(std::move(url), std::nullopt);
  } else if (auto envelope = BuildEnvelope(endpoint.path, body, CurrentUid(), endpoint.identity)) {
    request = PostRequest(std::move(url), *envelope);
  }
  // BuildEnvelope has already logged the reason.
  if (!request) co_return;
  CallResult result = co_await Transfer(std::move(*request));
  // Only outcome and text are copied: Start has set out->endpoint, and the inner result has none.
  // Nothing after the wait touches this component.
  out->outcome = result.outcome;
  out->text = std::move(result.text);
}

void NetManager::Send(engine::RoutineWith<CallResult> call, TextCallback successCB, Action failCB,
                      Action reconnectionCB) {
  StartRoutine(Report(std::move(call), std::move(successCB), std::move(failCB), std::move(reconnectionCB)));
}

engine::Routine NetManager::Report(engine::RoutineWith<CallResult> call, TextCallback successCB, Action failCB,
                                   Action reconnectionCB) {
  // Taken before the wait, since the component may be destroyed while the call is under way.
  auto self = engine::MakeHandle(this);
  CallResult result = co_await std::move(call);
  // HttpPost and HttpGet may run on another component than this one.
  if (!self) co_return;
  switch (result.outcome) {
    case CallResult::Outcome::NotSent:
      break;
    case CallResult::Outcome::Failed:
      // Stored before failCB runs, so failCB already finds it in place. A failure without a
      // reconnection callback replaces an earlier one with an empty one.
      reconnectionCallback = std::move(reconnectionCB);
      if (failCB) failCB();
      break;
    case CallResult::Outcome::Replied:
      // The text belongs to this routine; a receiver that needs it after the callback returns must
      // copy it.
      if (successCB) successCB(result.text);
      break;
  }
}

// ---------------------------------------------------------------- transport routines

engine::Routine NetManager::Exchange(HttpRequest request, std::shared_ptr<std::optional<HttpResponse>> reply) {
  std::weak_ptr<HttpClient> client = http_;
  // The callback shares ownership of the reply box, so it writes to live memory even if the
  // waiting routine has ended.
  HttpClient::RequestId id =
      http_->Send(std::move(request), [reply](HttpResponse response) { *reply = std::move(response); });
  if (id == 0) co_return;
  CancelOnExit guard{client, id};
  // A named wait: g++ 12 destroys a temporary operand of co_await twice, and this predicate
  // owns shared state.
  engine::WaitUntil finished{[reply, client] { return reply->has_value() || client.expired(); }};
  // A destroyed client drops its callbacks without running them, so the reply might never come;
  // the expired client then ends the wait with the box still empty.
  co_await std::move(finished);
}

engine::RoutineWith<CallResult> NetManager::Transfer(HttpRequest request) {
  auto out = std::make_shared<CallResult>();
  return {TransferInto(std::move(request), out), out};
}

engine::Routine NetManager::TransferInto(HttpRequest request, std::shared_ptr<CallResult> out) {
  // Read here because the request is moved away on the way to Exchange.
  bool post = request.method == HttpRequest::Method::Post;
  auto reply = std::make_shared<std::optional<HttpResponse>>();
  co_await Exchange(std::move(request), reply);
  // Empty when it was never sent or the client is gone; `this` is not touched from here on.
  if (!reply->has_value()) co_return;
  HttpResponse& response = **reply;
  bool failed = response.result == HttpResult::ConnectionError || response.result == HttpResult::ProtocolError;
  // A GET hands over a body that could not be fully taken, as far as it came.
  if (post && response.result == HttpResult::DataProcessingError) failed = true;
  // A reply with status 200 that is cut at maxBodyBytes makes a POST Failed but a GET Replied with
  // the shortened text. On failure text stays empty, so the body of an error reply is not passed
  // on.
  out->outcome = failed ? CallResult::Outcome::Failed : CallResult::Outcome::Replied;
  if (!failed) out->text = std::move(response.body);
}

HttpRequest NetManager::PostRequest(std::string url, const ReqUserInfo& envelope) const {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = std::move(url);
  request.timeoutSeconds = settings.postTimeoutSeconds;
  request.maxBodyBytes = settings.maxReplyBytes;
  // Form encoding keeps the content intact: "a+b=" goes out as "a%2Bb%3D", whereas a bare plus
  // would be decoded as a space.
  request.body = HttpClient::FormEncode({{"reqBody", envelope.content}});
  request.headers.emplace_back("Content-Type", envelope.contentTypeValue);
  if (auto token = CurrentToken()) request.headers.emplace_back("token", *token);
  // This checks whether a value is set, not whether it is empty: a set but empty value still goes
  // out as an empty header.
  if (envelope.rcsValue) request.headers.emplace_back("rcs", *envelope.rcsValue);
  if (envelope.platformValue) request.headers.emplace_back("platform", *envelope.platformValue);
  request.headers.emplace_back("reqID", envelope.reqID);
  request.headers.emplace_back("reqTag", envelope.reqTag);
  return request;
}

HttpRequest NetManager::GetRequest(std::string url, const std::optional<ReqUserInfo>& info) const {
  HttpRequest request;
  request.method = HttpRequest::Method::Get;
  request.url = std::move(url);
  request.timeoutSeconds = settings.getTimeoutSeconds;
  request.maxBodyBytes = settings.maxReplyBytes;
  if (auto token = CurrentToken()) request.headers.emplace_back("token", *token);
  if (info) {
    request.headers.emplace_back("reqID", info->reqID);
    request.headers.emplace_back("reqTag", info->reqTag);
  }
  return request;
}

engine::Routine NetManager::HttpPost(std::string url, std::optional<ReqUserInfo> headerInfo, TextCallback successCB,
                                     Action failCB, Action reconnectionCB) {
  if (!headerInfo) {
    Dropped(url, "no envelope");
    co_return;
  }
  // Awaited rather than started, so the request ends with whichever routine is running HttpPost.
  co_await Report(Transfer(PostRequest(std::move(url), *headerInfo)), std::move(successCB), std::move(failCB),
                  std::move(reconnectionCB));
}

engine::Routine NetManager::HttpGet(std::string url, std::optional<ReqUserInfo> info, TextCallback successCallball,
                                    Action failCallball, Action reconnectionCB) {
  co_await Report(Transfer(GetRequest(std::move(url), info)), std::move(successCallball), std::move(failCallball),
                  std::move(reconnectionCB));
}

engine::Routine NetManager::ReadyLoadIcon(std::string url, BytesCallback sucessCB) {
  // No address (an account without a picture): nothing to load, and nothing to retry every
  // second for ever.
  if (url.empty()) co_return;
  HttpRequest request;
  request.method = HttpRequest::Method::Get;
  // Copied, not moved, because a retry needs the address again.
  request.url = url;
  request.timeoutSeconds = settings.imageTimeoutSeconds;
  request.maxBodyBytes = settings.maxImageBytes;
  // Fixed before the first wait; a changed setting takes effect from the next attempt.
  double retryWait = settings.imageRetryWaitSeconds;

  auto self = engine::MakeHandle(this);
  auto reply = std::make_shared<std::optional<HttpResponse>>();
  co_await Exchange(std::move(request), reply);
  // Not sent at all (an address curl cannot take): trying again would fail the same way.
  if (!self || !reply->has_value()) co_return;

  HttpResponse& response = **reply;
  // A body that is not a picture (an error page sent with status 200) is a failure too.
  if (response.result != HttpResult::Success || !PictureBytes::IsPicture(response.body)) {
    // Any failed download lands here, a 404 as much as a time-out. The retry is a separate routine
    // and this one ends, so a caller awaiting it resumes after the first failed attempt and its
    // pause; success is reported only through the callback.
    co_await engine::WaitForSeconds{retryWait};
    // Checked again because the component may have gone during the pause, and StartRoutine needs
    // it.
    if (!self) co_return;
    StartRoutine(ReadyLoadIcon(std::move(url), std::move(sucessCB)));
    co_return;
  }
  if (sucessCB) sucessCB(response.Bytes());
}

engine::Routine NetManager::ReadyLoadGif(std::string url, BytesCallback sucessCB) {
  // Nothing here asks for a GIF in particular: whatever PictureBytes::IsPicture accepts reaches
  // the callback.
  co_await ReadyLoadIcon(std::move(url), std::move(sucessCB));
}

// ---------------------------------------------------------------- request building

std::optional<ReqUserInfo> NetManager::BuildEnvelope(std::string_view path, const std::string& body,
                                                     const std::string& uid, bool identity) const {
  // Built anew for each envelope from the current settings, so changed keys apply to the next
  // request.
  SafetyManager safety(settings.crypto);
  auto info = safety.GetSafetyInfo(body, uid);
  if (!info) {
    Dropped(path, body.empty() ? "empty body" : "the envelope could not be built (check the server public key)");
    return std::nullopt;
  }
  // An identity request goes out with both extra headers or not at all: if the encryption fails,
  // the finished envelope is discarded too.
  if (identity) {
    auto rcs = safety.Encrypt_AES(settings.crypto.packageIdentifier);
    if (!rcs) {
      Dropped(path, "the package identifier could not be encrypted");
      return std::nullopt;
    }
    info->rcsValue = std::move(*rcs);
    info->platformValue = platform;
  }
  return info;
}

// The text 123 gives {"device":123}, while abc is not valid JSON and gives {"device":"abc"}.
// Quotes in such text are escaped by Dump, so it stays a single string.
std::string NetManager::AuthDeviceBody(std::string_view device) {
  std::string text(device);
  // Json::accept checks the whole text (surrounding white space allowed, no comments, valid
  // UTF-8 in strings); anything else becomes a JSON string.
  std::string value = Json::accept(text) ? text : JsonManager::Dump(Json(text));
  return "{\"device\":" + value + "}";
}

}  // namespace pq

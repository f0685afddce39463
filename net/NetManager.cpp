#include "net/NetManager.h"

#include "engine/Engine.h"
#include "engine/Handle.h"
#include "engine/Log.h"
#include "framework/JsonManager.h"
#include "net/SafetyManager.h"

namespace pq {

namespace {

// Stops a transfer when the routine waiting for it ends early (its owner was destroyed or
// deactivated); a finished transfer is unknown to the client by then and nothing happens.
struct CancelOnExit {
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

NetManager::~NetManager() { DetachPoller(); }

void NetManager::Awake() {
  if (!pollerAttached_) {
    engine::Engine::current().AddPoller(http_.get());
    pollerAttached_ = true;
  }
}

void NetManager::OnDestroy() { DetachPoller(); }

void NetManager::DetachPoller() {
  if (pollerAttached_ && engine::Engine::exists()) engine::Engine::current().RemovePoller(http_.get());
  pollerAttached_ = false;
}

std::string NetManager::URL() const {
  bool local = isLocalSwitch && isLocalSwitch();
  std::string base = local ? settings.developmentBaseUrl : settings.productionBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::optional<std::string> NetManager::CurrentToken() const {
  if (!tokenSource) return std::nullopt;
  auto token = tokenSource();
  if (!token || token->empty()) return std::nullopt;
  return token;
}

// ---------------------------------------------------------------- transport routines

engine::Routine NetManager::Exchange(HttpRequest request, std::shared_ptr<std::optional<HttpResponse>> reply) {
  std::weak_ptr<HttpClient> client = http_;
  HttpClient::RequestId id =
      http_->Send(std::move(request), [reply](HttpResponse response) { *reply = std::move(response); });
  if (id == 0) co_return;
  CancelOnExit guard{client, id};
  // A named wait: g++ 12 destroys a temporary operand of co_await twice, and this predicate
  // owns shared state.
  engine::WaitUntil finished{[reply, client] { return reply->has_value() || client.expired(); }};
  co_await std::move(finished);
}

engine::Routine NetManager::HttpPost(std::string url, std::optional<ReqUserInfo> headerInfo, TextCallback successCB,
                                     Action failCB, Action reconnectionCB) {
  if (!headerInfo) {
    Dropped(url, "no envelope");
    co_return;
  }
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = url;
  request.timeoutSeconds = settings.postTimeoutSeconds;
  request.maxBodyBytes = settings.maxReplyBytes;
  request.body = HttpClient::FormEncode({{"reqBody", headerInfo->content}});
  request.headers.emplace_back("Content-Type", headerInfo->contentTypeValue);
  if (auto token = CurrentToken()) request.headers.emplace_back("token", *token);
  if (headerInfo->rcsValue) request.headers.emplace_back("rcs", *headerInfo->rcsValue);
  if (headerInfo->platformValue) request.headers.emplace_back("platform", *headerInfo->platformValue);
  request.headers.emplace_back("reqID", headerInfo->reqID);
  request.headers.emplace_back("reqTag", headerInfo->reqTag);

  auto self = engine::MakeHandle(this);
  auto reply = std::make_shared<std::optional<HttpResponse>>();
  co_await Exchange(std::move(request), reply);
  if (!self || !reply->has_value()) co_return;

  HttpResponse& response = **reply;
  if (response.result != HttpResult::Success) {
    reconnectionCallback = std::move(reconnectionCB);
    if (failCB) failCB();
    co_return;
  }
  if (successCB) successCB(response.body);
}

engine::Routine NetManager::HttpGet(std::string url, std::optional<ReqUserInfo> info, TextCallback successCallball,
                                    Action failCallball, Action reconnectionCB) {
  HttpRequest request;
  request.method = HttpRequest::Method::Get;
  request.url = url;
  request.timeoutSeconds = settings.getTimeoutSeconds;
  request.maxBodyBytes = settings.maxReplyBytes;
  if (auto token = CurrentToken()) request.headers.emplace_back("token", *token);
  if (info) {
    request.headers.emplace_back("reqID", info->reqID);
    request.headers.emplace_back("reqTag", info->reqTag);
  }

  auto self = engine::MakeHandle(this);
  auto reply = std::make_shared<std::optional<HttpResponse>>();
  co_await Exchange(std::move(request), reply);
  if (!self || !reply->has_value()) co_return;

  HttpResponse& response = **reply;
  if (response.result == HttpResult::ConnectionError || response.result == HttpResult::ProtocolError) {
    reconnectionCallback = std::move(reconnectionCB);
    if (failCallball) failCallball();
    co_return;
  }
  // A body that could not be fully taken still goes to the success callback, as far as it came.
  if (successCallball) successCallball(response.body);
}

engine::Routine NetManager::ReadyLoadIcon(std::string url, BytesCallback sucessCB) {
  HttpRequest request;
  request.method = HttpRequest::Method::Get;
  request.url = url;
  request.timeoutSeconds = settings.imageTimeoutSeconds;
  request.maxBodyBytes = settings.maxImageBytes;
  double retryWait = settings.imageRetryWaitSeconds;

  auto self = engine::MakeHandle(this);
  auto reply = std::make_shared<std::optional<HttpResponse>>();
  co_await Exchange(std::move(request), reply);
  // Not sent at all (an address curl cannot take): trying again would fail the same way.
  if (!self || !reply->has_value()) co_return;

  HttpResponse& response = **reply;
  if (response.result != HttpResult::Success || response.body.empty()) {
    co_await engine::WaitForSeconds{retryWait};
    if (!self) co_return;
    StartRoutine(ReadyLoadIcon(std::move(url), std::move(sucessCB)));
    co_return;
  }
  if (sucessCB) sucessCB(response.Bytes());
}

engine::Routine NetManager::ReadyLoadGif(std::string url, BytesCallback sucessCB) {
  co_await ReadyLoadIcon(std::move(url), std::move(sucessCB));
}

// ---------------------------------------------------------------- request building

std::optional<ReqUserInfo> NetManager::BuildEnvelope(std::string_view path, const std::string& body,
                                                     const std::string& uid,
                                                     const std::optional<std::string>& platform) const {
  SafetyManager safety(settings.crypto);
  auto info = safety.GetSafetyInfo(body, uid);
  if (!info) {
    Dropped(path, body.empty() ? "empty body" : "the envelope could not be built (check the server public key)");
    return std::nullopt;
  }
  if (platform) {
    auto rcs = safety.Encrypt_AES(settings.crypto.packageIdentifier);
    if (!rcs) {
      Dropped(path, "the package identifier could not be encrypted");
      return std::nullopt;
    }
    info->rcsValue = std::move(*rcs);
    info->platformValue = *platform;
  }
  return info;
}

engine::Routine NetManager::PostTask(std::string path, std::string body, std::string uid,
                                     std::optional<std::string> platform, TextCallback successCB, Action failCB,
                                     Action reconnectionCB) {
  auto info = BuildEnvelope(path, body, uid, platform);
  if (!info) co_return;
  co_await HttpPost(URL() + path, std::move(info), std::move(successCB), std::move(failCB), std::move(reconnectionCB));
}

void NetManager::StartPost(std::string path, std::string body, std::string uid, std::optional<std::string> platform,
                           TextCallback successCB, Action failCB, Action reconnectionCB) {
  StartRoutine(PostTask(std::move(path), std::move(body), std::move(uid), std::move(platform), std::move(successCB),
                        std::move(failCB), std::move(reconnectionCB)));
}

void NetManager::StartGet(std::string path, TextCallback successCB, Action failCB, Action reconnectionCB) {
  StartRoutine(HttpGet(URL() + path, std::nullopt, std::move(successCB), std::move(failCB), std::move(reconnectionCB)));
}

std::string NetManager::AuthDeviceBody(std::string_view device) {
  std::string text(device);
  // Json::accept checks the whole text (surrounding white space allowed, no comments, valid
  // UTF-8 in strings); anything else becomes a JSON string.
  std::string value = Json::accept(text) ? text : JsonManager::Dump(Json(text));
  return "{\"device\":" + value + "}";
}

// ---------------------------------------------------------------- identity endpoints

void NetManager::AuthDevice(std::string uid, std::string device, std::string platform, TextCallback successCB,
                            Action failCB) {
  static constexpr std::string_view kPath = "/auth/device";
  auto info = BuildEnvelope(kPath, AuthDeviceBody(device), uid, platform);
  if (!info) return;
  StartRoutine(HttpPost(URL() + std::string(kPath), std::move(info), std::move(successCB), std::move(failCB), nullptr));
}

engine::Routine NetManager::LoginTask(std::string uid, std::string platform, RepLoginBodyInfo body,
                                      TextCallback successCB, Action failCB) {
  static constexpr std::string_view kPath = "/levelGame/user/login";
  std::string json;
  try {
    json = JsonManager::ObjToJson(body);
  } catch (const std::exception& e) {
    Dropped(kPath, e.what());
    co_return;
  }
  co_await PostTask(std::string(kPath), std::move(json), std::move(uid), std::move(platform), std::move(successCB),
                    std::move(failCB), nullptr);
}

void NetManager::BindingLogin(std::string uid, std::string device, std::string platform,
                              RepLoginBodyInfo repLoginBodyInfo, TextCallback successCB, Action failCB) {
  StartRoutine(LoginTask(std::move(uid), std::move(platform), std::move(repLoginBodyInfo), std::move(successCB),
                         std::move(failCB)));
}

void NetManager::Cancellation(std::string uid, std::string device, std::string platfrom, TextCallback successCB,
                              Action failCB) {
  StartPost("/levelGame/user/cancellation", std::move(device), std::move(uid), std::move(platfrom),
            std::move(successCB), std::move(failCB), nullptr);
}

// ---------------------------------------------------------------- other POST endpoints

void NetManager::ReqInstallReferrer(std::string uid, std::string param, TextCallback successCallball,
                                    Action failCallball, Action reconnectionCB) {
  static constexpr std::string_view kPath = "/levelGame/invite/callback";
  auto info = BuildEnvelope(kPath, param, uid, std::nullopt);
  if (!info) return;
  StartRoutine(HttpPost(URL() + std::string(kPath), std::move(info), std::move(successCallball),
                        std::move(failCallball), std::move(reconnectionCB)));
}

void NetManager::GetLuckyDrawReward(std::string uid, std::string param, TextCallback successCallball,
                                    Action failCallball, Action reconnectionCB) {
  StartPost("/levelGame/bigTurntable/reward", std::move(param), std::move(uid), std::nullopt,
            std::move(successCallball), std::move(failCallball), std::move(reconnectionCB));
}

void NetManager::GetBuyGoods(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                             Action reconnectionCB) {
  StartPost("/levelGame/shop/buyGoods", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetTaskReward(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                               Action reconnectionCB) {
  StartPost("/levelGame/task/taskReward", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::StartGame(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                           Action reconnectionCB) {
  StartPost("/levelGame/playLog/entranceByPhysical", std::move(param), std::move(uid), std::nullopt,
            std::move(sucessCB), std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetRewardByStar(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                                 Action reconnectionCB) {
  StartPost("/levelGame/playLog/getRewardByStar", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetDoubleReward(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                                 Action reconnectionCB) {
  StartPost("/levelGame/playLog/getDoubleReward", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetBoxReward(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                              Action reconnectionCB) {
  StartPost("/levelGame/box/getReward", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetIncreaseSteps(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                                  Action reconnectionCB) {
  StartPost("/levelGame/playLog/increaseSteps", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetUseProp(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                            Action reconnectionCB) {
  StartPost("/levelGame/prop/useProps", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetBuyProp(std::string uid, std::string param, TextCallback sucessCB, Action failCB,
                            Action reconnectionCB) {
  StartPost("/levelGame/prop/buyPropByHero", std::move(param), std::move(uid), std::nullopt, std::move(sucessCB),
            std::move(failCB), std::move(reconnectionCB));
}

// ---------------------------------------------------------------- GET endpoints

void NetManager::GetLuckyInfo(TextCallback successCB, Action failCB, Action reconnectionCB) {
  StartGet("/levelGame/bigTurntable/items", std::move(successCB), std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetShopData(TextCallback sucessCB, Action failCB, Action reconnectionCB) {
  StartGet("/levelGame/shop/shopList", std::move(sucessCB), std::move(failCB), std::move(reconnectionCB));
}

void NetManager::GetTaskInfo(std::string uid, std::string param, TextCallback successCallball, Action failCallball,
                             Action reconnectionCB) {
  StartGet("/levelGame/task/taskList", std::move(successCallball), std::move(failCallball), std::move(reconnectionCB));
}

void NetManager::GetActivationInfo(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/user/activationInfo", std::move(successCallball), std::move(failCallball),
           std::move(reconnectionCB));
}

void NetManager::UpdateLife(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/physical/recovery", std::move(successCallball), std::move(failCallball),
           std::move(reconnectionCB));
}

void NetManager::GetBoxCoolingTime(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/box/boxCoolingTime", std::move(successCallball), std::move(failCallball),
           std::move(reconnectionCB));
}

void NetManager::GetCheckIncreaseSteps(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/playLog/checkIncreaseSteps", std::move(successCallball), std::move(failCallball),
           std::move(reconnectionCB));
}

void NetManager::GetPropsNum(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/prop/getPropsNum", std::move(successCallball), std::move(failCallball),
           std::move(reconnectionCB));
}

void NetManager::GetWeb(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/user/getWeb", std::move(successCallball), std::move(failCallball), std::move(reconnectionCB));
}

void NetManager::GetWebBgf(TextCallback successCallball, Action failCallball, Action reconnectionCB) {
  StartGet("/levelGame/user/getWebgf", std::move(successCallball), std::move(failCallball), std::move(reconnectionCB));
}

}  // namespace pq

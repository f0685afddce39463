/*
 * Runs each Google sign-in on a thread of its own and brings its result back to the main thread.
 * SignInGoogle starts a flow, and Update opens the browser for it, collects it once done and calls
 * one of its callbacks. The latest success becomes the current account, whose token
 * DisconnectGoogle revokes on another thread. The worker threads share no members with the
 * component except a stop flag held by shared pointer, and all of them are joined before it goes.
 */
#include "signin/KoraSigninManager.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "platform/DesktopHelper.h"
#include "protocol/PercentEncode.h"
#include "signin/SigninFlow.h"

namespace pq {

// One call of SignInGoogle: its flow, the thread running it and the caller's callbacks.
struct KoraSigninManager::Flow {
  std::shared_ptr<SigninFlow> flow;
  std::thread thread;
  GoogleSuccess success;
  SigninFailure failure;
};

KoraSigninManager::~KoraSigninManager() { StopAll(); }

void KoraSigninManager::Awake() {
  // A second copy leaves before it touches Instance, and OnDestroy clears Instance only for its
  // owner, so the copy's end does not unregister the first.
  if (Instance.alive() && Instance.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  Instance = engine::MakeHandle(this);
  gameObject()->DontDestroyOnLoad();
}

void KoraSigninManager::SignInGoogle(GoogleSuccess successCallback, SigninFailure failureCallback) {
  // The settings are copied here; changing the public fields later affects only sign-ins started
  // afterwards.
  SigninFlowSettings settings;
  settings.issuer = issuer;
  settings.clientId = androidClientId;
  settings.clientSecret = clientSecret;
  settings.browserTimeoutSeconds = browserTimeoutSeconds;
  settings.httpTimeoutSeconds = httpTimeoutSeconds;
  auto entry = std::make_shared<Flow>();
  entry->flow = std::make_shared<SigninFlow>(settings);
  entry->success = std::move(successCallback);
  entry->failure = std::move(failureCallback);
  std::shared_ptr<SigninFlow> flow = entry->flow;
  // The thread holds its own reference to the flow and no pointer to this component, so it needs
  // nothing from the main thread's list.
  entry->thread = std::thread([flow] { flow->Run(); });
  flows.push_back(std::move(entry));
}

void KoraSigninManager::Update(const engine::Time&) {
  std::vector<std::shared_ptr<Flow>> finished;
  for (auto it = flows.begin(); it != flows.end();) {
    Flow& f = **it;
    if (auto url = f.flow->TakeBrowserUrl()) {
      bool opened = openBrowser ? openBrowser(*url) : DesktopHelper::Instance().OpenUrl(*url);
      if (!opened) f.flow->BrowserFailed();
    }
    if (f.flow->Done()) {
      // Joined only after Done, so a sign-in still waiting for the player does not hold up the
      // frame.
      f.thread.join();
      finished.push_back(std::move(*it));
      it = flows.erase(it);
    } else {
      ++it;
    }
  }
  // Answered after the list is settled: a callback may start another sign-in.
  for (auto& f : finished) {
    SigninOutcome outcome = f->flow->TakeOutcome();
    if (outcome.kind == SigninOutcome::Kind::SignedIn) {
      // Stored before the callback runs, so that CurrentUser already gives the new account inside
      // it. If two flows finish in one frame, the later one in the list remains current.
      current = outcome.user;
      accessToken = outcome.accessToken;
      revocationEndpoint = outcome.revocationEndpoint;
      if (f->success) f->success(outcome.user);
      continue;
    }
    engine::Log::Info("Google sign-in " +
                      std::string(outcome.kind == SigninOutcome::Kind::Canceled ? "cancelled: " : "failed: ") +
                      outcome.why);
    KoraSigninError error =
        outcome.kind == SigninOutcome::Kind::Canceled ? KoraSigninError::Canceled : KoraSigninError::Default;
    if (f->failure) f->failure(error);
  }
}

void KoraSigninManager::OnDestroy() {
  StopAll();
  if (Instance.get() == this) Instance = {};
}

void KoraSigninManager::StopAll() {
  // Nobody is answered: the flows are told to stop and their threads are waited for.
  for (auto& f : flows) f->flow->Abandon();
  for (auto& f : flows)
    if (f->thread.joinable()) f->thread.join();
  flows.clear();
  *stopping = true;
  for (auto& t : revocations)
    if (t.joinable()) t.join();
  revocations.clear();
}

void KoraSigninManager::SignOutGoogle() {
  // Forgets the account locally; the issuer is not told, and flows still running go on.
  current.reset();
  accessToken.clear();
  revocationEndpoint.clear();
}

void KoraSigninManager::DisconnectGoogle() {
  if (!accessToken.empty() && !revocationEndpoint.empty()) {
    std::string form = "token=" + protocol::PercentEncode(accessToken) +
                       "&token_type_hint=access_token&client_id=" + protocol::PercentEncode(androidClientId);
    // The thread gets copies because SignOutGoogle clears the members right below, possibly before
    // the request has started.
    std::string endpoint = revocationEndpoint;
    double timeout = httpTimeoutSeconds;
    std::shared_ptr<std::atomic<bool>> stop = stopping;
    revocations.emplace_back([endpoint, form, timeout, stop] { SigninHttp(endpoint, form, timeout, *stop); });
  }
  SignOutGoogle();
}

void KoraSigninManager::SignInApple(AppleSuccess, SigninFailure failureCallback) {
  if (!CanSignInApple()) {
    // The refusal is given before this call returns, not from a later Update.
    if (failureCallback) failureCallback(KoraSigninError::Unspport);
    return;
  }
}

}  // namespace pq

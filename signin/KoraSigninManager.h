// KoraSigninManager: the game's one entry to account sign-in. On the desktop, Google sign-in is
// OAuth 2.0 for native apps: the system browser is sent to the issuer's authorization page and
// the answer comes back to a one-shot listener on 127.0.0.1 (docs/signin.md). Sign in with Apple
// does not exist on Linux.
//
// Results reach the caller only as a user record or a KoraSigninError, always on the main
// thread (from this component's Update), and exactly one of the two callbacks runs per call.
// Lifetime: a component of the start-up scene, kept across scene loads; Instance is the live one
// (a second copy destroys itself). Flows still running when it is destroyed are dropped without
// answering.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <atomic>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

enum class KoraSigninError : std::int32_t { Default = 0, Canceled = 1, Unspport = 2 };

// The signed-in Google user, as the identity token and the issuer's answer give it; any member
// may be absent.
struct GoogleSignInUser {
  std::optional<std::string> userId;
  std::optional<std::string> displayName;
  std::optional<std::string> email;
  std::optional<std::string> imageUrl;
  std::optional<std::string> idToken;
};

class KoraSigninManager : public engine::Component {
 public:
  static inline engine::Handle<KoraSigninManager> Instance;

  // The OAuth client id the issuer knows the game by (the client setting googleAndroidClientId).
  std::string androidClientId;
  std::string iOSClientId;  // kept for the phone builds; not read here
  // Sent with the code when set (the client setting googleClientSecret): Google's desktop
  // clients have one, shipped with the program and so no secret.
  std::string clientSecret;
  // The OpenID issuer whose discovery document names the endpoints (the client setting
  // googleIssuer), e.g. "https://accounts.google.com".
  std::string issuer;
  // How long the player has to answer in the browser before the sign-in counts as cancelled.
  double browserTimeoutSeconds = 300;
  double httpTimeoutSeconds = 15;  // each call to the issuer
  // Opens the authorization address in the browser, on the main thread; false when it could
  // not be opened (the sign-in then fails). Empty: the desktop helper's system browser.
  std::function<bool(const std::string& url)> openBrowser;

  using GoogleSuccess = std::function<void(const GoogleSignInUser&)>;
  using SigninFailure = std::function<void(KoraSigninError)>;
  using AppleSuccess = std::function<void(const std::string&)>;

  void SignInGoogle(GoogleSuccess successCallback, SigninFailure failureCallback);
  void SignOutGoogle();
  void DisconnectGoogle();
  bool CanSignInApple() const { return false; }
  void SignInApple(AppleSuccess successCallback, SigninFailure failureCallback);

  // The account signed in last (until SignOutGoogle or DisconnectGoogle), and sign-ins running.
  const std::optional<GoogleSignInUser>& CurrentUser() const { return current; }
  std::size_t FlowsRunning() const { return flows.size(); }

  ~KoraSigninManager() override;

 protected:
  void Awake() override;
  void Update(const engine::Time& time) override;
  void OnDestroy() override;

 private:
  struct Flow;
  void StopAll();

  std::vector<std::shared_ptr<Flow>> flows;  // shared: Flow is complete only in the .cpp
  std::vector<std::thread> revocations;      // fire-and-forget, joined when the component goes
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
  std::optional<GoogleSignInUser> current;
  std::string accessToken, revocationEndpoint;  // of the current account
};

}  // namespace pq

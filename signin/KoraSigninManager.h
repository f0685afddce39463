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
#include <optional>
#include <string>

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

  using GoogleSuccess = std::function<void(const GoogleSignInUser&)>;
  using SigninFailure = std::function<void(KoraSigninError)>;
  using AppleSuccess = std::function<void(const std::string&)>;

  void SignInGoogle(GoogleSuccess successCallback, SigninFailure failureCallback);
  void SignOutGoogle();
  void DisconnectGoogle();
  bool CanSignInApple() const { return false; }
  void SignInApple(AppleSuccess successCallback, SigninFailure failureCallback);

 protected:
  void Awake() override;
  void Update(const engine::Time& time) override;
  void OnDestroy() override;
};

}  // namespace pq

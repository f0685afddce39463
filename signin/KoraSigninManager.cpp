#include "signin/KoraSigninManager.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace pq {

// The browser flow is not joined up yet: every Google sign-in fails as a fault would, and the
// Apple one as the platform has none.

void KoraSigninManager::Awake() {
  if (Instance.alive() && Instance.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  Instance = engine::MakeHandle(this);
  gameObject()->DontDestroyOnLoad();
}

void KoraSigninManager::Update(const engine::Time&) {}

void KoraSigninManager::OnDestroy() {
  if (Instance.get() == this) Instance = {};
}

void KoraSigninManager::SignInGoogle(GoogleSuccess, SigninFailure failureCallback) {
  if (failureCallback) failureCallback(KoraSigninError::Default);
}

void KoraSigninManager::SignOutGoogle() {}
void KoraSigninManager::DisconnectGoogle() {}

void KoraSigninManager::SignInApple(AppleSuccess, SigninFailure failureCallback) {
  if (failureCallback) failureCallback(KoraSigninError::Unspport);
}

}  // namespace pq

// SigninFlow: one Google sign-in as OAuth 2.0 for native apps, run on a thread of its own:
// the issuer's discovery document, a loopback listener, the authorization address (code flow
// with PKCE S256, "state" and "nonce"), the browser's answer, and the code exchanged at the
// token endpoint for the identity token. The browser itself is opened by the owner on the main
// thread: the flow hands it the address (TakeBrowserUrl) and is told if that failed.
//
// Shared between the owner (main thread) and Run (the flow's thread) through a shared_ptr;
// every member the two both touch is guarded. Abandon makes Run end soon (within a tenth of a
// second, or when a network call's progress is next reported) without an outcome anybody reads.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "signin/KoraSigninManager.h"

namespace pq {

struct SigninFlowSettings {
  std::string issuer;                  // e.g. "https://accounts.google.com"; its discovery document is read
  std::string clientId;                // the OAuth client id
  std::string clientSecret;            // sent at the token endpoint when not empty
  double browserTimeoutSeconds = 300;  // how long the player has to answer in the browser
  double httpTimeoutSeconds = 15;      // each call to the issuer
};

struct SigninOutcome {
  enum class Kind { SignedIn, Canceled, Failed };
  Kind kind = Kind::Failed;
  GoogleSignInUser user;
  std::string accessToken;         // for revocation; may be empty
  std::string revocationEndpoint;  // from the discovery document; may be empty
  std::string why;                 // for the log: never holds a code or a token
};

class SigninFlow {
 public:
  explicit SigninFlow(SigninFlowSettings settings) : settings(std::move(settings)) {}

  // The whole flow; on the flow's thread.
  void Run();

  // ---- the owner's side ----
  std::optional<std::string> TakeBrowserUrl();
  void BrowserFailed() { browserFailed = true; }
  void Abandon() { abandoned = true; }
  bool Done() const { return done; }
  SigninOutcome TakeOutcome();

 private:
  SigninOutcome Attempt();
  void Finish(SigninOutcome outcome);

  const SigninFlowSettings settings;
  std::atomic<bool> abandoned{false};
  std::atomic<bool> browserFailed{false};
  std::atomic<bool> done{false};
  std::mutex mutex;  // guards browserUrl and outcome
  std::optional<std::string> browserUrl;
  SigninOutcome outcome;
};

// One POST of `form` (application/x-www-form-urlencoded) or, with an empty form, a GET; the
// status (0 for no answer) and the body. `stop` ends it early. Used by the flow and by revocation.
struct SigninHttpReply {
  long status = 0;
  std::string body;
  std::string error;
};
SigninHttpReply SigninHttp(const std::string& url, const std::string& form, double timeoutSeconds,
                           const std::atomic<bool>& stop);

}  // namespace pq

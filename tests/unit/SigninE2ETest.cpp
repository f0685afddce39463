// Desktop Google sign-in end to end: the game (in this process) against the real game server
// and the real development identity provider (pebblequest-oidc, a child process), both on
// loopback. A scripted browser (libcurl) plays the player's part: it opens the authorization
// address, reads the sign-in form, posts it and follows the redirect back to the game's
// loopback listener. Covered: a sign-in whose user record the server binds (status 1, the
// token's name), a denied one, one never answered, two at once, faults, a destroyed manager,
// a forged answer at the listener, and no code or token in any log.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "signin/KoraSigninManager.h"
#include "tests/unit/SigninE2E.h"

namespace {

using nlohmann::json;
using pq::GoogleSignInUser;
using pq::KoraSigninError;
using pq::KoraSigninManager;

using pqtest::QueryValue;
using pqtest::Seen;
using pqtest::Visit;

// The answers one SignInGoogle call got.
struct Answers {
  std::vector<GoogleSignInUser> users;
  std::vector<KoraSigninError> errors;
  int count() const { return int(users.size() + errors.size()); }
};

class SigninE2ETest : public pqtest::SigninGameTest {
 protected:
  // Starts a sign-in whose answers land in `answers`.
  void SignIn(Answers& answers) {
    manager->SignInGoogle([&answers](const GoogleSignInUser& u) { answers.users.push_back(u); },
                          [&answers](KoraSigninError e) { answers.errors.push_back(e); });
  }
  Answers SignInOnce(double seconds = 20) {
    Answers answers;
    SignIn(answers);
    EXPECT_TRUE(RunUntil([&] { return answers.count() > 0; }, seconds)) << "the sign-in was answered";
    return answers;
  }
};

// ---------------------------------------------------------------- the tests

TEST_F(SigninE2ETest, ASignInInTheBrowserBindsTheAccountWithTheTokensClaims) {
  browser->Script({Visit{Visit::Act::SignIn, "Ann Lee", "ann@example.com", /*forgeStateFirst=*/true}});
  Answers answers = SignInOnce();
  ASSERT_EQ(answers.users.size(), 1u) << "errors: " << answers.errors.size();
  const GoogleSignInUser& user = answers.users[0];
  std::vector<Seen> seen = browser->seen();
  ASSERT_EQ(seen.size(), 1u);

  // The browser was sent to the provider with a PKCE challenge and a loopback redirect.
  const std::string& url = seen[0].url;
  EXPECT_EQ(url.rfind(issuer + "/authorize?", 0), 0u) << url;
  EXPECT_EQ(QueryValue(url, "code_challenge_method"), "S256");
  EXPECT_EQ(QueryValue(url, "code_challenge").size(), 43u);
  EXPECT_NE(QueryValue(url, "redirect_uri").find("http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
  EXPECT_EQ(seen[0].form.status, 200);
  EXPECT_EQ(seen[0].redirect.status, 302);
  // An answer with another state is refused, and the real one still gets through.
  EXPECT_EQ(seen[0].forged.status, 400);
  EXPECT_EQ(seen[0].landing.status, 200);
  EXPECT_NE(seen[0].landing.body.find("Signed in"), std::string::npos);

  // The user record carries the identity token's claims.
  ASSERT_TRUE(user.idToken && user.userId && user.displayName && user.email && user.imageUrl);
  json claims = pqtest::Claims(*user.idToken);
  EXPECT_EQ(claims.value("iss", ""), issuer);
  EXPECT_EQ(claims.value("aud", ""), kClientId);
  EXPECT_EQ(claims.value("sub", ""), *user.userId);
  EXPECT_EQ(*user.displayName, "Ann Lee");
  EXPECT_EQ(*user.email, "ann@example.com");
  EXPECT_EQ(claims.value("picture", ""), *user.imageUrl);
  EXPECT_FALSE(claims.value("nonce", "").empty());
  EXPECT_GT(claims.value("exp", 0ll), claims.value("iat", 0ll));
  ASSERT_NE(manager->CurrentUser(), std::nullopt);

  // The account screen's next step: the game server checks the token and binds the account.
  pq::GameRoot* root = pq::GameRoot::Instance;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->userManager->status, 0);
  pq::RepLoginBodyInfo body;
  body.account = user.userId;
  body.name = user.displayName;
  body.mail = user.email;
  body.avatar = user.imageUrl;
  body.idToken = user.idToken;
  body.accountType = 2;
  bool loggedIn = false, failed = false;
  root->UserLogin(
      body, [&] { loggedIn = true; }, [&] { failed = true; });
  ASSERT_TRUE(RunUntil([&] { return loggedIn || failed; }));
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(root->userManager->status, 1);
  EXPECT_EQ(root->userManager->userName, "Ann Lee");

  // The same e-mail is the same account at the provider.
  browser->Script({Visit{Visit::Act::SignIn, "Ann", "ANN@example.com", false}});
  Answers again = SignInOnce();
  ASSERT_EQ(again.users.size(), 1u);
  EXPECT_EQ(again.users[0].userId, user.userId);

  // Disconnecting revokes the access at the provider.
  manager->DisconnectGoogle();
  EXPECT_EQ(manager->CurrentUser(), std::nullopt);
  EXPECT_TRUE(RunUntil([&] { return AllLogs().find("POST /revoke -> 200") != std::string::npos; }, 10));

  // Neither the code nor the tokens reached any log: the game's, the server's, the provider's.
  browser->Join();
  std::string logs = AllLogs();
  EXPECT_NE(logs.find("/levelGame/user/login"), std::string::npos) << "the server's log was captured";
  EXPECT_NE(logs.find("POST /token"), std::string::npos) << "the provider's log was captured";
  for (const Seen& s : browser->seen()) {
    ASSERT_FALSE(s.code.empty());
    EXPECT_EQ(logs.find(s.code), std::string::npos) << "an authorization code is in the logs";
  }
  EXPECT_EQ(logs.find(*user.idToken), std::string::npos);
  // Nor any piece of them long enough to matter (the signature, the payload).
  const std::string& token = *user.idToken;
  EXPECT_EQ(logs.find(token.substr(token.rfind('.') + 1, 40)), std::string::npos);
  EXPECT_EQ(logs.find(token.substr(token.find('.') + 1, 40)), std::string::npos);
}

TEST_F(SigninE2ETest, ADeniedSignInIsCanceledAndTheServerHearsNothing) {
  browser->Script({Visit{Visit::Act::Deny, "", "", false}});
  Answers answers = SignInOnce();
  ASSERT_EQ(answers.errors.size(), 1u);
  EXPECT_EQ(answers.errors[0], KoraSigninError::Canceled);
  EXPECT_TRUE(answers.users.empty());
  std::vector<Seen> seen = browser->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].redirect.location.find("error=access_denied"), std::string::npos);
  EXPECT_NE(seen[0].landing.body.find("cancelled"), std::string::npos);
  EXPECT_EQ(manager->CurrentUser(), std::nullopt);
  std::string logs = AllLogs();
  EXPECT_EQ(logs.find("POST /token"), std::string::npos) << "no token was asked for";
  EXPECT_EQ(logs.find("/levelGame/user/login"), std::string::npos);
  EXPECT_EQ(pq::GameRoot::Instance->userManager->status, 0);
}

TEST_F(SigninE2ETest, TwoQuickSignInsAreEachAnsweredByTheirOwnFlow) {
  // The first address is answered as Bea, the second as Cy, whichever finishes first.
  browser->Script({Visit{Visit::Act::SignIn, "Bea", "bea@example.com", false},
                   Visit{Visit::Act::SignIn, "Cy", "cy@example.com", false}});
  Answers first, second;
  SignIn(first);
  SignIn(second);
  EXPECT_EQ(manager->FlowsRunning(), 2u);
  ASSERT_TRUE(RunUntil([&] { return first.count() > 0 && second.count() > 0; }));
  ASSERT_EQ(first.users.size(), 1u);
  ASSERT_EQ(second.users.size(), 1u);
  std::vector<Seen> seen = browser->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(QueryValue(seen[0].url, "state"), QueryValue(seen[1].url, "state"));
  // Which address belonged to which call is known only through the answers: one each.
  std::set<std::string> names = {*first.users[0].displayName, *second.users[0].displayName};
  EXPECT_EQ(names, (std::set<std::string>{"Bea", "Cy"}));
  EXPECT_NE(first.users[0].userId, second.users[0].userId);
  EXPECT_NE(first.users[0].idToken, second.users[0].idToken);
  RunUntil([] { return false; }, 0.3);
  EXPECT_EQ(first.count() + second.count(), 2) << "exactly one answer each";
}

TEST_F(SigninE2ETest, ClosingTheBrowserWithoutAnAnswerIsCanceledAfterTheTimeOut) {
  manager->browserTimeoutSeconds = 1;
  browser->Script({Visit{Visit::Act::Ignore, "", "", false}});
  auto start = std::chrono::steady_clock::now();
  Answers answers = SignInOnce(10);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(answers.errors.size(), 1u);
  EXPECT_EQ(answers.errors[0], KoraSigninError::Canceled);
  EXPECT_GE(took, 1.0);
  EXPECT_LT(took, 5.0);
}

TEST_F(SigninE2ETest, FaultsGiveDefaultAtOnce) {
  const std::string realIssuer = issuer;
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // In this order: the last one stops the provider.
  std::vector<Case> cases = {
      {"no issuer configured", [&] { manager->issuer.clear(); }},
      {"the browser cannot be opened",
       [&] {
         manager->issuer = realIssuer;
         manager->openBrowser = [](const std::string&) { return false; };
       }},
      {"the issuer is down",
       [&] {
         manager->openBrowser = browser->Opener();
         provider.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto start = std::chrono::steady_clock::now();
    Answers answers = SignInOnce(10);
    ASSERT_EQ(answers.errors.size(), 1u);
    EXPECT_EQ(answers.errors[0], KoraSigninError::Default);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0)
        << "well before the browser's time-out";
  }
  EXPECT_TRUE(browser->seen().empty()) << "the scripted browser was never sent anywhere";
}

TEST_F(SigninE2ETest, AManagerDestroyedDuringASignInAnswersNobody) {
  browser->Script({Visit{Visit::Act::Ignore, "", "", false}});
  Answers answers;
  SignIn(answers);
  ASSERT_TRUE(RunUntil([&] { return !browser->seen().empty(); }));
  engine::Destroy(manager->gameObject());
  E().Advance(E().fixedStep());
  EXPECT_FALSE(KoraSigninManager::Instance.alive());
  RunUntil([] { return false; }, 0.5);
  EXPECT_EQ(answers.count(), 0);
}

TEST_F(SigninE2ETest, SignInWithAppleIsNotOnThisPlatform) {
  EXPECT_FALSE(manager->CanSignInApple());
  std::vector<KoraSigninError> errors;
  bool succeeded = false;
  manager->SignInApple([&](const std::string&) { succeeded = true; }, [&](KoraSigninError e) { errors.push_back(e); });
  ASSERT_EQ(errors.size(), 1u) << "answered at once, without a frame";
  EXPECT_EQ(errors[0], KoraSigninError::Unspport);
  EXPECT_FALSE(succeeded);
}

}  // namespace

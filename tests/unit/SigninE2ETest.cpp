// Desktop Google sign-in end to end: the game (in this process) against the real game server
// and the real development identity provider (pebblequest-oidc, a child process), both on
// loopback. A scripted browser (libcurl) plays the player's part: it opens the authorization
// address, reads the sign-in form, posts it and follows the redirect back to the game's
// loopback listener. Covered: a sign-in whose user record the server binds (status 1, the
// token's name), a denied one, one never answered, two at once, faults, a destroyed manager,
// a forged answer at the listener, and no code or token in any log.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "app/GameSetup.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "framework/EventCenter.h"
#include "platform/DesktopHelper.h"
#include "signin/KoraSigninManager.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pq::GoogleSignInUser;
using pq::KoraSigninError;
using pq::KoraSigninManager;

constexpr const char* kClientId = "pebblequest-desktop-test";
constexpr const char* kClientSecret = "shipped-with-the-game";

// ---------------------------------------------------------------- the scripted browser

struct Page {
  long status = 0;
  std::string body;
  std::string location;  // of a redirect
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One request, redirects not followed; a form body makes it a POST.
Page Fetch(const std::string& url, const std::string& form = {}) {
  Page page;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page.body);
  if (!form.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (location) page.location = location;
  }
  curl_easy_cleanup(curl);
  return page;
}

std::string Unescape(std::string text) {
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  at += name.size() + 3;
  return Unescape(tag.substr(at, tag.find('"', at) - at));
}

std::string Encode(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.c_str(), int(text.size()));
  std::string out = escaped;
  curl_free(escaped);
  return out;
}

// What the player does in the browser.
struct Visit {
  enum class Act { SignIn, Deny, Ignore };
  Act act = Act::SignIn;
  std::string name, email;
  bool forgeStateFirst = false;  // first sends the listener an answer with another state
};

// What the browser saw.
struct Seen {
  std::string url;   // the authorization address it was sent to
  Page form;         // the sign-in page
  Page redirect;     // the form's answer
  Page forged;       // the listener's answer to the forged state
  Page landing;      // the listener's page
  std::string code;  // the code in the redirect
};

// Reads the sign-in form of `form`, fills it in and posts it.
Page Submit(const std::string& issuer, const Page& form, const Visit& v) {
  std::size_t formAt = form.body.find("<form");
  if (formAt == std::string::npos) return {};
  std::string action = Attribute(form.body.substr(formAt, form.body.find('>', formAt) - formAt), "action");
  std::string fields;
  for (std::size_t at = form.body.find("<input", formAt); at != std::string::npos;
       at = form.body.find("<input", at + 1)) {
    std::string tag = form.body.substr(at, form.body.find('>', at) - at);
    if (Attribute(tag, "type") != "hidden") continue;
    fields += Encode(Attribute(tag, "name")) + "=" + Encode(Attribute(tag, "value")) + "&";
  }
  fields += "name=" + Encode(v.name) + "&email=" + Encode(v.email) +
            "&decision=" + (v.act == Visit::Act::Deny ? "deny" : "allow");
  return Fetch(issuer + action, fields);
}

std::string QueryValue(const std::string& url, const std::string& name) {
  std::size_t at = url.find("?" + name + "=");
  if (at == std::string::npos) at = url.find("&" + name + "=");
  if (at == std::string::npos) return {};
  at += name.size() + 2;
  return url.substr(at, url.find('&', at) - at);
}

// Browses on a thread of its own, as the player's browser would beside the game. Each address
// the game opens is answered by the next visit of the script.
class ScriptedBrowser {
 public:
  explicit ScriptedBrowser(std::string issuer) : issuer(std::move(issuer)) {}
  ~ScriptedBrowser() { Join(); }

  void Script(std::deque<Visit> visits) { script = std::move(visits); }
  std::function<bool(const std::string&)> Opener() {
    return [this](const std::string& url) {
      Visit v = script.empty() ? Visit{Visit::Act::Ignore, "", "", false} : script.front();
      if (!script.empty()) script.pop_front();
      threads.emplace_back([this, url, v] { Browse(url, v); });
      return true;
    };
  }
  void Join() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
    threads.clear();
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex);
    return seen_;
  }

 private:
  void Browse(const std::string& url, const Visit& v) {
    Seen s;
    s.url = url;
    if (v.act != Visit::Act::Ignore) {
      s.form = Fetch(url);
      s.redirect = Submit(issuer, s.form, v);
      s.code = QueryValue(s.redirect.location, "code");
      if (v.forgeStateFirst) {
        std::string forged = s.redirect.location;
        std::string state = QueryValue(forged, "state");
        forged.replace(forged.find(state), state.size(), "not-" + state);
        s.forged = Fetch(forged);
      }
      if (!s.redirect.location.empty()) s.landing = Fetch(s.redirect.location);
    }
    std::lock_guard lock(mutex);
    seen_.push_back(s);
  }

  std::string issuer;
  std::deque<Visit> script;  // touched on the main thread only
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::vector<Seen> seen_;
};

json Claims(const std::string& idToken) {
  std::size_t a = idToken.find('.'), b = idToken.rfind('.');
  std::string part = idToken.substr(a + 1, b - a - 1);
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (char c : part) {
    std::size_t v = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_").find(c);
    bits = (bits << 6) | unsigned(v);
    count += 6;
    if (count >= 8) bytes += char((bits >> (count -= 8)) & 0xff);
  }
  return json::parse(bytes, nullptr, false);
}

// ---------------------------------------------------------------- the fixture

// The answers one SignInGoogle call got.
struct Answers {
  std::vector<GoogleSignInUser> users;
  std::vector<KoraSigninError> errors;
  int count() const { return int(users.size() + errors.size()); }
};

class SigninE2ETest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::signal(SIGPIPE, SIG_IGN);
    engine::PlayerPrefs::DeleteAll();
    pq::EventCenter::GetInstance().Clear();
    logSinkId = engine::Log::AddSink([this](engine::LogLevel, std::string_view line) {
      std::lock_guard lock(logMutex);
      clientLog << line << "\n";
    });

    providerLog = (dir / "oidc.log").string();
    provider = std::make_unique<pqtest::Child>(
        (pqtest::ProgramDir() / "pebblequest-oidc").string(),
        std::vector<std::string>{"serve", "--data-dir", (dir / "oidc").string(), "--listen", "127.0.0.1:0",
                                 "--client-id", kClientId, "--client-secret", kClientSecret, "--log-level", "info"},
        std::vector<std::string>{}, providerLog);
    ASSERT_TRUE(provider->ok());
    auto line = provider->ReadLine(15);
    ASSERT_TRUE(line.has_value()) << "the provider printed no address";
    ASSERT_EQ(line->rfind("listening on ", 0), 0u) << *line;
    issuer = line->substr(std::string("listening on ").size());

    server = std::make_unique<pqtest::TestServer>("sqlite", [&](pqserver::ServerConfig& c) {
      c.google.issuers = {issuer};
      c.google.audience = kClientId;
      c.google.keysFromIssuers = true;  // the keys come from the provider's discovery document
    });
    ASSERT_TRUE(server->Running());
    // The server's log, at its most talkative, for the look for codes and tokens.
    serverSink = std::make_shared<spdlog::sinks::ostream_sink_mt>(serverLog);
    for (auto& sink : spdlog::default_logger()->sinks()) {
      consoleLevels.push_back(sink->level());
      sink->set_level(spdlog::level::warn);  // the console stays as quiet as in the other tests
    }
    spdlog::default_logger()->sinks().push_back(serverSink);
    spdlog::set_level(spdlog::level::trace);

    pq::ClientConfig config;
    config.net.productionBaseUrl = server->Runner().BaseUrl();
    config.net.developmentBaseUrl = server->Runner().BaseUrl();
    config.net.crypto = server->Settings();
    config.googleAndroidClientId = kClientId;
    config.googleIssuer = issuer;
    config.googleClientSecret = kClientSecret;  // the provider asks for it, as Google does of desktop clients
    pq::GameOptions options;
    options.config = config;
    options.scene.isLog = true;
    pq::InstallGame(E(), nullptr, options);
    pq::DesktopHelperSettings helper = pq::DesktopHelper::Instance().settings();
    helper.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    pq::DesktopHelper::Instance().Configure(helper);
    E().scenes().LoadScene("Boot");
    ASSERT_TRUE(RunUntil([&] { return E().scenes().activeSceneName() == "HomeScene"; })) << "the start-up reached home";
    manager = KoraSigninManager::Instance.get();
    ASSERT_NE(manager, nullptr) << "the boot scene made the sign-in manager";
    EXPECT_EQ(manager->androidClientId, kClientId);
    EXPECT_EQ(manager->issuer, issuer);
    browser = std::make_unique<ScriptedBrowser>(issuer);
    manager->openBrowser = browser->Opener();
  }

  void TearDown() override {
    if (browser) browser->Join();
    EngineTest::TearDown();
    server.reset();
    if (serverSink) {
      auto& sinks = spdlog::default_logger()->sinks();
      sinks.erase(std::remove(sinks.begin(), sinks.end(), serverSink), sinks.end());
      for (std::size_t i = 0; i < sinks.size() && i < consoleLevels.size(); ++i) sinks[i]->set_level(consoleLevels[i]);
    }
    spdlog::set_level(spdlog::level::warn);
    engine::Log::RemoveSink(logSinkId);
    provider.reset();
    pq::DesktopHelper::Instance().JoinThreads();
    engine::PlayerPrefs::DeleteAll();
    pq::EventCenter::GetInstance().Clear();
  }

  bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      E().Advance(E().fixedStep());
    }
    return true;
  }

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

  std::string AllLogs() {
    std::string out;
    {
      std::lock_guard lock(logMutex);
      out += clientLog.str();
    }
    spdlog::default_logger()->flush();
    out += serverLog.str();
    out += pqtest::ReadBytes(providerLog);
    return out;
  }

  pqtest::ScratchDir dir;
  std::string issuer, providerLog;
  std::unique_ptr<pqtest::Child> provider;
  std::unique_ptr<pqtest::TestServer> server;
  std::ostringstream serverLog;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> serverSink;
  std::vector<spdlog::level::level_enum> consoleLevels;
  std::mutex logMutex;
  std::ostringstream clientLog;
  int logSinkId = 0;
  KoraSigninManager* manager = nullptr;
  std::unique_ptr<ScriptedBrowser> browser;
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
  json claims = Claims(*user.idToken);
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

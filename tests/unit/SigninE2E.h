// The Google sign-in tests' fixture: the game in the test process against the real game server
// and the real development identity provider (pebblequest-oidc, a child process), both on
// loopback, with a scripted browser (libcurl) in the player's place: it opens the authorization
// address the game hands to KoraSigninManager::openBrowser, reads the sign-in form, posts it and
// follows the redirect back to the game's loopback listener. The game's, the server's and the
// provider's logs are captured, for the look for codes and tokens.
//
// The browser's threads are joined before the fixture goes; the provider is stopped last.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "app/GameSetup.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "framework/EventCenter.h"
#include "platform/DesktopHelper.h"
#include "signin/KoraSigninManager.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/ServerTestClient.h"

namespace pqtest {

// ---------------------------------------------------------------- the scripted browser

struct Page {
  long status = 0;
  std::string body;
  std::string location;  // of a redirect
};

inline std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One request, redirects not followed; a form body makes it a POST.
inline Page Fetch(const std::string& url, const std::string& form = {}) {
  Page page;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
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

inline std::string HtmlUnescape(std::string text) {
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string Attribute(const std::string& tag, const std::string& name) {
  std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  at += name.size() + 3;
  return HtmlUnescape(tag.substr(at, tag.find('"', at) - at));
}

inline std::string UrlEncode(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.c_str(), int(text.size()));
  std::string out = escaped;
  curl_free(escaped);
  return out;
}

inline std::string QueryValue(const std::string& url, const std::string& name) {
  std::size_t at = url.find("?" + name + "=");
  if (at == std::string::npos) at = url.find("&" + name + "=");
  if (at == std::string::npos) return {};
  at += name.size() + 2;
  return url.substr(at, url.find('&', at) - at);
}

// What the player does in the browser.
struct Visit {
  enum class Act { SignIn, Deny, Ignore };
  Act act = Act::SignIn;
  std::string name, email;
  bool forgeStateFirst = false;  // first sends the listener an answer with another state
  bool noPicture = false;        // ticks the form's box for an account without a picture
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

// Reads the sign-in form of `form`, fills it in and posts it, as a browser sends it: the hidden
// fields, the two text fields, the box when ticked, and the button pressed.
inline Page Submit(const std::string& issuer, const Page& form, const Visit& v) {
  std::size_t formAt = form.body.find("<form");
  if (formAt == std::string::npos) return {};
  std::string action = Attribute(form.body.substr(formAt, form.body.find('>', formAt) - formAt), "action");
  std::string fields;
  std::string pictureBox;  // the name of the form's checkbox
  for (std::size_t at = form.body.find("<input", formAt); at != std::string::npos;
       at = form.body.find("<input", at + 1)) {
    std::string tag = form.body.substr(at, form.body.find('>', at) - at);
    std::string type = Attribute(tag, "type");
    if (type == "checkbox") pictureBox = Attribute(tag, "name");
    if (type != "hidden") continue;
    fields += UrlEncode(Attribute(tag, "name")) + "=" + UrlEncode(Attribute(tag, "value")) + "&";
  }
  if (v.noPicture) {
    if (pictureBox.empty()) return {};  // the page offers no such box: nothing is sent
    fields += UrlEncode(pictureBox) + "=1&";
  }
  fields += "name=" + UrlEncode(v.name) + "&email=" + UrlEncode(v.email) +
            "&decision=" + (v.act == Visit::Act::Deny ? "deny" : "allow");
  return Fetch(issuer + action, fields);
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

// The claims of a JWT, unchecked.
inline nlohmann::json Claims(const std::string& idToken) {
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
  return nlohmann::json::parse(bytes, nullptr, false);
}

// ---------------------------------------------------------------- the fixture

class SigninGameTest : public EngineTest {
 protected:
  static constexpr const char* kClientId = "pebblequest-desktop-test";
  static constexpr const char* kClientSecret = "shipped-with-the-game";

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
    provider = std::make_unique<Child>(
        (ProgramDir() / "pebblequest-oidc").string(),
        std::vector<std::string>{"serve", "--data-dir", (dir / "oidc").string(), "--listen", "127.0.0.1:0",
                                 "--client-id", kClientId, "--client-secret", kClientSecret, "--log-level", "info"},
        std::vector<std::string>{}, providerLog);
    ASSERT_TRUE(provider->ok());
    auto line = provider->ReadLine(15);
    ASSERT_TRUE(line.has_value()) << "the provider printed no address";
    ASSERT_EQ(line->rfind("listening on ", 0), 0u) << *line;
    issuer = line->substr(std::string("listening on ").size());

    server = std::make_unique<TestServer>("sqlite", [&](pqserver::ServerConfig& c) {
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
    manager = pq::KoraSigninManager::Instance.get();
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

  // Runs frames until `done`, at most `seconds` of wall-clock time.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      E().Advance(E().fixedStep());
    }
    return true;
  }

  // The game's, the server's and the provider's logs so far.
  std::string AllLogs() {
    std::string out;
    {
      std::lock_guard lock(logMutex);
      out += clientLog.str();
    }
    spdlog::default_logger()->flush();
    out += serverLog.str();
    out += ReadBytes(providerLog);
    return out;
  }

  ScratchDir dir;
  std::string issuer, providerLog;
  std::unique_ptr<Child> provider;
  std::unique_ptr<TestServer> server;
  std::ostringstream serverLog;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> serverSink;
  std::vector<spdlog::level::level_enum> consoleLevels;
  std::mutex logMutex;
  std::ostringstream clientLog;
  int logSinkId = 0;
  pq::KoraSigninManager* manager = nullptr;
  std::unique_ptr<ScriptedBrowser> browser;
};

}  // namespace pqtest

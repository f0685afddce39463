// The native helper bridge on the desktop: the device language from the user's locale, the
// per-installation device identity, the install referrer and the login and picture answers
// handed over from the helper's own thread, and the browser that headless runs never open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "framework/LogMgr.h"
#include "platform/AndroidManager.h"
#include "platform/DesktopHelper.h"
#include "platform/KoraOnlineGameHelper.h"

namespace {

using pq::DesktopHelper;
using pq::DesktopHelperSettings;

// Each test works in its own scratch directory and mostly through the process-wide DesktopHelper,
// which AndroidManager and KoraOnlineGameHelper answer from. Configure decides what that helper
// sees, so a test sets it before asking and TearDown puts the defaults back. Tests that need a
// second start or no kept state make a local DesktopHelper instead.
class PlatformBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; clearing the directory first
    // drops leftovers of an earlier process that had the same id.
    dir = std::filesystem::temp_directory_path() / ("pq-platform-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // Settings may hold a lambda that refers to a test's local variables, as in the locale test,
    // so they must not stay configured once the test is over.
    DesktopHelper::Instance().Configure({});
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

TEST_F(PlatformBridgeTest, TheUserLocaleStandsInForTheDeviceLanguage) {
  // Encoding and modifier play no part: zh_MO.UTF-8@euro is judged as zh_MO. Taiwan, Hong Kong and
  // Macau give "tc", other Chinese locales "zh", and the C and POSIX locales no language at all.
  struct Case {
    const char* locale;
    std::optional<std::string> language;
  } cases[] = {
      {"zh_CN.UTF-8", "zh"},   {"zh_SG", "zh"},           {"zh", "zh"},
      {"zh_TW.UTF-8", "tc"},   {"zh_HK", "tc"},           {"zh_MO.UTF-8@euro", "tc"},
      {"fr_FR.UTF-8", "fr"},   {"en_US", "en"},           {"C", std::nullopt},
      {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(DesktopHelper::LanguageOfLocale(c.locale), c.language) << c.locale;

  // LC_ALL overrides LC_MESSAGES, which overrides LANG; empty values do not count.
  std::map<std::string, std::string> env = {{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "zh_HK.UTF-8"}, {"LC_ALL", ""}};
  DesktopHelperSettings settings;
  // The map is captured by reference, so the later edits to env are seen without another
  // Configure. An absent name gives nullopt while an empty value gives an empty string, which lets
  // the test tell the two apart.
  settings.environment = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  DesktopHelper::Instance().Configure(settings);
  pq::AndroidManager android;
  // LC_ALL is present but empty and is passed over, so zh_HK from LC_MESSAGES decides before
  // LANG's French is reached.
  EXPECT_EQ(android.GetLanguage(), "tc");
  env["LC_ALL"] = "zh_CN.UTF-8";
  EXPECT_EQ(android.GetLanguage(), "zh");
  env.clear();
  EXPECT_EQ(android.GetLanguage(), std::nullopt);
}

TEST_F(PlatformBridgeTest, TheDeviceIdentityIsMadeOnceKeptInTheDataDirectoryAndIsAJsonString) {
  DesktopHelperSettings settings;
  settings.dataDir = dir / "a";
  DesktopHelper::Instance().Configure(settings);
  pq::AndroidManager android;
  std::string first = android.GetDevice();
  // With exceptions off, malformed text parses to a discarded value that is not a string, so the
  // assertion fails and prints the text instead of the test ending in a throw.
  auto parsed = nlohmann::json::parse(first, nullptr, false);
  ASSERT_TRUE(parsed.is_string()) << first;
  std::string id = parsed.get<std::string>();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(android.GetDevice(), first) << "asked again, the same identity";

  struct stat info {};
  ASSERT_EQ(::stat((dir / "a" / "device-id").c_str(), &info), 0);
  // The mask strips the file type bits, leaving the permissions: read and write for the owner
  // only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Another start on the same data directory reads it back; another installation differs.
  DesktopHelper other;
  // This helper has never made an identity, so an equal answer can only come from the file in the
  // data directory.
  other.Configure(settings);
  EXPECT_EQ(other.DeviceIdentity(), first);
  settings.dataDir = dir / "b";
  other.Configure(settings);
  EXPECT_NE(other.DeviceIdentity(), first);

  // A damaged file is replaced by a fresh identity.
  std::ofstream(dir / "b" / "device-id") << "not an identity\n";
  std::string fresh = other.DeviceIdentity();
  EXPECT_EQ(nlohmann::json::parse(fresh).get<std::string>().size(), 32u);
  EXPECT_EQ(other.DeviceIdentity(), fresh);

  // Without a data directory the identity lives as long as the helper.
  DesktopHelper memory;
  EXPECT_EQ(memory.DeviceIdentity(), memory.DeviceIdentity());
}

TEST_F(PlatformBridgeTest, ADeviceIdentityThatCannotBeKeptGivesAnEmptyTextAndTwoLogLines) {
  // A regular file in the directory's place makes every path below it fail, even when the tests
  // run as root, where permission bits would not stop the write.
  std::ofstream(dir / "blocked") << "a file where the data directory should be";
  DesktopHelperSettings settings;
  settings.dataDir = dir / "blocked";
  DesktopHelper::Instance().Configure(settings);

  engine::Log::SetConsoleEnabled(false);
  std::vector<std::string> lines;
  int sink = engine::Log::AddSink([&](engine::LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto& log = pq::LogMgr::GetInstance();
  // The switch is forced on so that the log manager's lines reach the sink. Switch, sink and
  // console are all restored before the assertions, because a failing ASSERT returns at once and
  // the sink refers to a local vector.
  auto previous = log.isLogSwitch;
  log.isLogSwitch = [] { return true; };
  std::string device = pq::AndroidManager().GetDevice();
  log.isLogSwitch = previous;
  engine::Log::RemoveSink(sink);
  engine::Log::SetConsoleEnabled(true);

  EXPECT_EQ(device, "");
  ASSERT_EQ(lines.size(), 2u);
  // rfind with start position 0 matches only at the beginning, so this is a prefix check.
  for (const auto& l : lines) EXPECT_EQ(l.rfind("AutoDevice失败:", 0), 0u) << l;
}

TEST_F(PlatformBridgeTest, TheInstallReferrerArrivesOnceFromTheHelpersThreadForTheLatestCallback) {
  DesktopHelperSettings settings;
  settings.installReferrer = R"({"utm_source":"friend"})";
  DesktopHelper::Instance().Configure(settings);
  auto& bridge = pq::KoraOnlineGameHelper::Instance();

  // The callbacks run on another thread and write under this lock; the test reads without it,
  // which is sound only after JoinThreads.
  std::mutex m;
  std::vector<std::string> first, second;
  std::vector<std::thread::id> threads;
  bridge.InitInstallReferrer([&](const std::string& text) {
    std::lock_guard lock(m);
    first.push_back(text);
    threads.push_back(std::this_thread::get_id());
  });
  DesktopHelper::Instance().JoinThreads();
  // ASSERT rather than EXPECT, since threads.front() below needs an element.
  ASSERT_EQ(first, std::vector<std::string>{settings.installReferrer});
  EXPECT_NE(threads.front(), std::this_thread::get_id()) << "not on the main thread";

  // A second query replaces the callback and answers again.
  bridge.InitInstallReferrer([&](const std::string& text) {
    std::lock_guard lock(m);
    second.push_back(text);
  });
  DesktopHelper::Instance().JoinThreads();
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second, std::vector<std::string>{settings.installReferrer});

  // An installation without a referrer never answers.
  DesktopHelper::Instance().Configure({});
  std::atomic<int> calls{0};
  bridge.InitInstallReferrer([&](const std::string&) { ++calls; });
  // The join gives the zero below its meaning: a late answer would have been counted by now.
  DesktopHelper::Instance().JoinThreads();
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(PlatformBridgeTest, LoginAndPicturesAnswerWithFailureAndStatisticsAreKept) {
  auto& bridge = pq::KoraOnlineGameHelper::Instance();
  // Atomic because the callbacks come from the helper's threads; -1 stands for a failure callback
  // that has not come.
  std::atomic<int> googleType{-1}, facebookType{-1}, cancelled{0}, succeeded{0};
  bridge.GoogleLogin(
      "token", [&](int, const std::string&, const std::string&, const std::string&) { ++succeeded; },
      [&](int type) { googleType = type; });
  bridge.FackbookLogin("app", "client", nullptr, [&](int type) { facebookType = type; });
  bridge.OpenPictureSelector([&](const std::string&) { ++succeeded; }, [&] { ++cancelled; });
  bridge.OpenPictureSelector(nullptr, nullptr);  // absent callbacks are skipped
  // The lambdas refer to locals of this test, so the threads must be finished before it returns as
  // well as before the values are read.
  DesktopHelper::Instance().JoinThreads();
  EXPECT_EQ(googleType.load(), DesktopHelper::kGoogleLogin);
  EXPECT_EQ(facebookType.load(), DesktopHelper::kFacebookLogin);
  EXPECT_EQ(cancelled.load(), 1);
  EXPECT_EQ(succeeded.load(), 0);

  // Holds only while nothing earlier in the process has left a token in the shared bridge.
  EXPECT_FALSE(bridge.GetHasToken());
  bridge.setStatisticsToken("stat-1");
  EXPECT_TRUE(bridge.GetHasToken());
  EXPECT_EQ(bridge.GetToken(), "stat-1");
  bridge.Init(false);
  EXPECT_TRUE(DesktopHelper::Instance().initialised());
  bridge.UpdateLevel(7);
  bridge.UpdateLuckWheel();
  EXPECT_EQ(DesktopHelper::Instance().statistics().lastLevel, 7);
  EXPECT_EQ(DesktopHelper::Instance().statistics().luckWheel, 1);
}

TEST_F(PlatformBridgeTest, NothingIsOpenedInHeadlessRunsOrForOtherSchemes) {
  DesktopHelper helper;
  DesktopHelperSettings settings;
  settings.storeUrl = "https://pebblequest.example/store";
  settings.openUrls = false;  // headless
  helper.Configure(settings);
  // The scheme is acceptable here, so only openUrls being false can refuse it. Below, with opening
  // allowed, the refusal has to come from the address itself; "--help" has no scheme and would
  // read as an option on a command line.
  EXPECT_FALSE(helper.OpenUrl(settings.storeUrl));
  settings.openUrls = true;
  helper.Configure(settings);
  EXPECT_FALSE(helper.OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(helper.OpenUrl("javascript:alert(1)"));
  EXPECT_FALSE(helper.OpenUrl("--help"));
}

TEST_F(PlatformBridgeTest, ABrowserThatWouldNotStartIsToldAtOnce) {
  // A stand-in xdg-open first on PATH: it writes the address it was given, then behaves as
  // the case says (handed over; no browser would start, as on a bare X display as root; the
  // browser itself staying in the foreground).
  struct Case {
    const char* name;
    // Shell line run after the address has been recorded; its exit status, or its staying alive,
    // is what OpenUrl has to judge.
    const char* then;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"handed to a browser", "exit 0", true},
      {"no browser would start", "exit 4", false},
      {"the browser stays in the foreground", "sleep 3", true},
  };
  const char* oldPath = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string path = oldPath ? oldPath : "";
  ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
  std::vector<std::string> warnings;
  int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view line) {
    if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the address recorded by the previous case could pass for this one's.
    std::filesystem::remove(dir / "asked");
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. Quoting "$1" keeps the shell from treating the ? in the address as a pattern.
    std::ofstream(dir / "xdg-open") << "#!/bin/sh\necho \"$1\" > '" << (dir / "asked").string() << "'\n"
                                    << c.then << "\n";
    // A newly written file has no execute bit, and without it the PATH search would pass this
    // script over.
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    DesktopHelper helper;
    DesktopHelperSettings settings;
    settings.openUrls = true;
    helper.Configure(settings);
    warnings.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(helper.OpenUrl("https://pebblequest.example/a?b=1"), c.opened);
    // The foreground case sleeps 3000 ms, longer than the 2500 ms allowed, so a helper that waited
    // for the command to end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << "the answer is soon";
    std::ifstream asked(dir / "asked");
    std::string line;
    std::getline(asked, line);
    EXPECT_EQ(line, "https://pebblequest.example/a?b=1");
    EXPECT_EQ(warnings.size(), c.opened ? 0u : 1u);
    // Joined after the time check, so that waiting for a script still asleep does not count
    // against the limit.
    helper.JoinThreads();
  }
  // The sink writes to the local warnings vector and must go before it does.
  engine::Log::RemoveSink(sink);
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace

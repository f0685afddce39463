// The web view's helper program on its own, on a virtual display (:95), spoken to as the web
// view speaks to it: which of a page's links it follows, which it hands back, and its close
// request. The page comes from a scripted server: the game server never serves a page with a
// link to another site.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/ChildProcess.h"
#include "tests/unit/FakeHttpServer.h"
#include "tests/unit/VirtualDisplay.h"

namespace {

using pqtest::Child;

// The next line the helper writes that starts with `verb`, within `seconds`; earlier lines of
// other verbs are kept in `seen`.
std::optional<std::string> NextLine(Child& helper, const std::string& verb, double seconds,
                                    std::vector<std::string>& seen) {
  auto deadline = pqtest::Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (pqtest::Clock::now() < deadline) {
    auto line = helper.ReadLine(0.2);
    if (!line) continue;
    if (line->rfind(verb, 0) == 0) return line;
    seen.push_back(*line);
  }
  return std::nullopt;
}

bool Runs(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

TEST(WebViewHelperTest, LinksOfTheSchemeAndOfOtherSitesComeBackAndOnlyThePagesOwnSiteIsFollowed) {
  if (!pqtest::VirtualDisplay::Available()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd (packages-test.txt)";
  pqtest::VirtualDisplay screen(95, "400x600x24");
  ASSERT_TRUE(screen.ok()) << screen.error();
  pqtest::FakeHttpServer site(60);
  const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
  // Three bands of 150 points, one link each: another site, the game's scheme, this site.
  pqtest::FakeReply page;
  page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  page.body =
      "<!DOCTYPE html><body style='margin:0'>"
      "<a href='http://127.0.0.2:" +
      std::to_string(site.port()) +
      "/away' style='display:block;height:150px;background:#c33'>away</a>"
      "<a href='pebblequest://spin' style='display:block;height:150px;background:#3c3'>spin</a>"
      "<a href='/second' style='display:block;height:150px;background:#33c'>second</a></body>";
  pqtest::FakeReply second = page;
  second.body = "<!DOCTYPE html><body style='background:#ccc'>second</body>";
  site.Script(page);
  site.Script(second);

  Child helper((pqtest::ProgramDir() / "pebblequest-webview").string(), {"--parent-pid", std::to_string(::getpid())},
               {"DISPLAY=" + screen.name()});
  ASSERT_TRUE(helper.ok());
  std::vector<std::string> seen;
  ASSERT_TRUE(NextLine(helper, "ready", 20, seen)) << "the helper did not start";
  for (const std::string& command : {std::string("scheme pebblequest"), std::string("frame 0 0 400 450"),
                                     "load " + origin + "/page", std::string("show")})
    ASSERT_TRUE(helper.Send(command));
  auto loaded = NextLine(helper, "loaded", 20, seen);
  ASSERT_TRUE(loaded) << "the page did not load";
  EXPECT_EQ(*loaded, "loaded " + origin + "/page");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn and taking clicks

  const std::string env = screen.env();
  ASSERT_TRUE(Runs(env + "xdotool mousemove 200 75 click 1"));
  auto away = NextLine(helper, "external", 10, seen);
  ASSERT_TRUE(away) << "the link to another site was not handed back";
  EXPECT_EQ(*away, "external http://127.0.0.2:" + std::to_string(site.port()) + "/away");

  ASSERT_TRUE(Runs(env + "xdotool mousemove 200 225 click 1"));
  auto message = NextLine(helper, "message", 10, seen);
  ASSERT_TRUE(message) << "the scheme's link was not handed back";
  EXPECT_EQ(*message, "message pebblequest://spin");

  ASSERT_TRUE(Runs(env + "xdotool mousemove 200 375 click 1"));
  auto followed = NextLine(helper, "loaded", 10, seen);
  ASSERT_TRUE(followed) << "the page's own link was not followed";
  EXPECT_EQ(*followed, "loaded " + origin + "/second");
  for (const std::string& line : seen) EXPECT_EQ(line.find("/away"), std::string::npos) << line;
  // Only the page and its own link reached a server; the other site was never asked.
  ASSERT_EQ(site.Requests().size(), 2u);
  EXPECT_EQ(site.Requests()[1].target, "/second");

  // Escape is the view's close request; the helper itself stays until it is told to go.
  ASSERT_TRUE(Runs(env + "xdotool mousemove 200 100 key Escape"));
  EXPECT_TRUE(NextLine(helper, "close", 10, seen)) << "no close request";
  ASSERT_TRUE(helper.Send("quit"));
  EXPECT_EQ(helper.Wait(10), 0);
}

// The end of its input (the game closed it, or died) ends the helper.
TEST(WebViewHelperTest, TheHelperEndsWhenItsInputEnds) {
  if (!pqtest::VirtualDisplay::Available()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd (packages-test.txt)";
  pqtest::VirtualDisplay screen(96, "320x480x24");
  ASSERT_TRUE(screen.ok()) << screen.error();
  Child helper((pqtest::ProgramDir() / "pebblequest-webview").string(), {"--parent-pid", std::to_string(::getpid())},
               {"DISPLAY=" + screen.name()});
  ASSERT_TRUE(helper.ok());
  std::vector<std::string> seen;
  ASSERT_TRUE(NextLine(helper, "ready", 20, seen));
  helper.CloseInput();
  EXPECT_EQ(helper.Wait(10), 0);
}

}  // namespace

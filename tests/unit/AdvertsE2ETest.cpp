// Adverts end to end: the game client with its five networks' stand-ins, every advert loaded
// from the real game server's house adverts over HTTP, shown on the advert screen and closed
// the way a player closes it. Adverts are kept short (two seconds) by the behaviour file.
// Checked: the home banner; a wheel spin paid by a rewarded advert; the win popup's doubling
// after an advert watched to its end, paid once; the interstitial after every other early
// level (and none after a doubling); an advert closed early pays nothing and says so.
#include <fstream>
#include <string>

#include "GameE2E.h"
#include "ShippedLevelBot.h"

namespace {

using pqtest::Child;
using json = nlohmann::json;

class AdvertsE2ETest : public pqtest::GameE2ETest {
 protected:
  void SetUp() override {
    GameE2ETest::SetUp();
    if (HasFatalFailure()) return;
    Start(json{{"*", {{"*", {{"loadSeconds", 0.2}, {"seconds", 2}}}}}});
  }
  void Start(const json& behaviour) {
    if (client) {
      EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
      EXPECT_EQ(client->Wait(10), 0);
    }
    std::ofstream(dir / "ad-behaviour.json") << behaviour.dump();
    client = StartClient({}, {"--ad-behaviour", (dir / "ad-behaviour.json").string()});
    ASSERT_TRUE(client->ok());
    ASSERT_FALSE(WaitForHome(*client, 30).empty());
    Advance(1.5);  // the fade into the home scene is over
  }

  void Advance(double seconds) { client->Ask({{"cmd", "advance"}, {"seconds", seconds}}); }
  // The text of the active object named `name` under an object whose path contains `under`.
  std::string TextOf(const std::string& under, const std::string& name) {
    const json tree = client->Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("path", "").find(under) != std::string::npos && o.value("name", "") == name)
        return o.value("text", "");
    return "";
  }
  json State() { return client->Ask({{"cmd", "state"}}); }
  json User() { return State()["userManager"]; }
  void Tap(const std::string& name) {
    json answer = client->Ask({{"cmd", "tap"}, {"name", name}});
    ASSERT_TRUE(answer.value("ok", false)) << name << ": " << answer.dump();
  }
  bool WaitFor(const std::string& name, double seconds = 10) {
    return client->Ask({{"cmd", "waitFor"}, {"name", name}, {"timeout", seconds}}, seconds + 20).value("found", false);
  }
  // The full-screen advert up once it has come, or null after `seconds`.
  json WaitForAdvert(double seconds = 10) {
    json s = AdvanceUntil(*client, seconds, [](const json& st) { return st["ads"]["fullScreen"].is_object(); });
    return s.empty() ? json(nullptr) : s["ads"]["fullScreen"];
  }
  // Watches the advert up for `seconds` (or to its end), then taps its close button.
  void WatchAndClose(double seconds) {
    Advance(seconds);
    std::string close = FindPath(*client, "AdCanvas", "CloseBtn");
    ASSERT_FALSE(close.empty()) << "the advert has no close button to tap";
    Tap(close);
    Advance(0.1);
    EXPECT_TRUE(State()["ads"]["fullScreen"].is_null()) << "the advert is still up after its close";
  }
  // Plays the next level to its win with the greedy bot; false when it was not won.
  bool WinNextLevel() {
    auto bot = pqtest::ShippedLevelBot(User()["passLevel"].get<int32_t>());
    if (!bot) return false;
    json board = EnterNextLevel(*client)["board"];
    for (int taps = 0; taps < 300 && board.is_object() && !board.value("gameFinished", true); ++taps) {
      int32_t cell = bot->ChooseMove(pqlevels::Player::Greedy, board["rows"].get<std::vector<std::string>>(),
                                     board["ice"].get<std::vector<std::string>>(), board["score"], 3000 + taps);
      if (cell >= 0)
        client->Ask(
            {{"cmd", "tapCell"}, {"x", cell % board["width"].get<int>()}, {"y", cell / board["width"].get<int>()}});
      Advance(1.0);
      board = State()["board"];
    }
    return WaitFor("WinPopup(Clone)", 20);
  }

  std::unique_ptr<Child> client;
};

TEST_F(AdvertsE2ETest, TheHomeBannerAndAWheelSpinPaidByARewardedAdvert) {
  // The home scene asks for a banner as it comes up; the networks may still be loading then,
  // so the test comes back to it once (the scene shows one whenever it becomes active).
  json state = AdvanceUntil(*client, 10, [](const json& s) { return s["ads"]["banner"].is_object(); });
  if (state.empty()) {
    Tap("LuckyBtn");
    ASSERT_TRUE(WaitFor("LuckyPopup(Clone)"));
    client->Ask({{"cmd", "back"}});
    state = AdvanceUntil(*client, 10, [](const json& s) { return s["ads"]["banner"].is_object(); });
  }
  ASSERT_FALSE(state.empty()) << "no banner on the home scene";
  const json& ads = state["ads"];
  EXPECT_FALSE(ads["showingBanner"].is_null());
  for (const char* format : {"banner", "interstitial", "rewarded"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(ads["workers"][format].size(), 5u)
        << "one worker per network that started: " << ads["workers"][format].dump();
  }

  // A spin of the wheel is paid by a rewarded advert: up, watched to its end, closed; then the
  // server's draw and the prize.
  const int spins = User()["luckyPopupData"].value("currentCount", 0);
  Tap("LuckyBtn");
  ASSERT_TRUE(WaitFor("LuckyPopup(Clone)"));
  Advance(0.5);
  Tap("GetBtn");
  json advert = WaitForAdvert();
  ASSERT_TRUE(advert.is_object()) << "no advert came up for the spin";
  EXPECT_EQ(advert.value("format", ""), "rewarded");
  EXPECT_EQ(User()["luckyPopupData"].value("currentCount", -1), spins) << "nothing is drawn before the advert ends";
  WatchAndClose(2.3);
  json after = AdvanceUntil(*client, 15, [&](const json& s) {
    return s["userManager"]["luckyPopupData"].value("currentCount", -1) == spins + 1;
  });
  ASSERT_FALSE(after.empty()) << "the spin was not counted after the advert";
  EXPECT_TRUE(WaitFor("CongratulationsPopup(Clone)", 10)) << "no prize after the spin";
}

TEST_F(AdvertsE2ETest, TheWinDoublingIsPaidOnceAfterAnAdvertWatchedToItsEnd) {
  ASSERT_TRUE(WinNextLevel()) << "the level was not won";
  Advance(1.5);  // the popup's opening and its count-up
  const int level = User()["passLevel"];
  const int goldBefore = User()["goldNum"];
  const std::string earned = TextOf("WinPopup(Clone)", "AddGold");  // "+120": what the win paid
  ASSERT_EQ(earned.rfind("+", 0), 0u) << earned;
  const int base = std::stoi(earned.substr(1));
  const std::string doubleBtn = FindPath(*client, "WinPopup(Clone)", "DoubleBtn");
  ASSERT_FALSE(doubleBtn.empty());
  Tap(doubleBtn);
  json advert = WaitForAdvert();
  ASSERT_TRUE(advert.is_object()) << "no advert for the doubling";
  EXPECT_EQ(advert.value("format", ""), "rewarded");
  WatchAndClose(2.3);
  json paid = AdvanceUntil(*client, 10, [&](const json& s) { return s["userManager"]["goldNum"] != goldBefore; });
  ASSERT_FALSE(paid.empty()) << "the doubling paid nothing";
  const int goldAfter = paid["userManager"]["goldNum"];
  EXPECT_EQ(goldAfter - goldBefore, base) << "the doubling pays the win's coins once more";
  Advance(1.0);
  EXPECT_EQ(TextOf("WinPopup(Clone)", "AddGold"), "+" + std::to_string(2 * base)) << "the popup counts up to double";
  EXPECT_TRUE(FindPath(*client, "WinPopup(Clone)", "DoubleBtn").empty()) << "the doubling is offered only once";

  // OK after a doubling: no interstitial on top of the advert just watched.
  const std::string ok = FindPath(*client, "WinPopup(Clone)", "OkBtn");
  ASSERT_FALSE(ok.empty());
  Tap(ok);
  ASSERT_FALSE(WaitForHome(*client, 10).empty());
  Advance(1.0);
  EXPECT_TRUE(State()["ads"]["fullScreen"].is_null()) << "an interstitial after a doubling";

  // What the server kept: the doubled gold, once.
  json home = RestartAtHome(client);
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(home["userManager"]["goldNum"].get<int>(), goldAfter);
  EXPECT_EQ(home["userManager"]["passLevel"].get<int>(), level);
}

TEST_F(AdvertsE2ETest, EarlyLevelsCloseOnAnInterstitialEveryOtherWinAndAnAdvertLeftEarlyPaysNothing) {
  // Two wins in a row, closed with "No thanks": the player's level count is even at one and odd
  // at the other, and only the odd one is followed by an interstitial.
  int interstitials = 0;
  for (int win = 0; win < 2; ++win) {
    SCOPED_TRACE("win " + std::to_string(win + 1));
    ASSERT_TRUE(WinNextLevel()) << "the level was not won";
    Advance(1.5);
    const bool odd = User()["passLevel"].get<int>() % 2 == 1;
    const std::string close = FindPath(*client, "WinPopup(Clone)", "CloseBtn");
    ASSERT_FALSE(close.empty());
    Tap(close);
    json advert = WaitForAdvert(3);
    EXPECT_EQ(advert.is_object(), odd) << "passLevel " << User()["passLevel"];
    if (advert.is_object()) {
      ++interstitials;
      EXPECT_EQ(advert.value("format", ""), "interstitial");
      EXPECT_FALSE(advert.value("closable", true)) << "an interstitial can be closed only after its wait";
      WatchAndClose(2.3);
    }
    ASSERT_FALSE(WaitForHome(*client, 10).empty());
    Advance(1.5);
  }
  EXPECT_EQ(interstitials, 1);

  // A rewarded advert closed early: the wheel's tip, and no spin.
  Advance(1.0);
  const int spins = User()["luckyPopupData"].value("currentCount", 0);
  // Back at home after a win the next level is offered; the player declines it first.
  if (WaitFor("StartGamePopup(Clone)", 2)) {
    client->Ask({{"cmd", "back"}});
    Advance(1.0);
  }
  Tap("LuckyBtn");
  ASSERT_TRUE(WaitFor("LuckyPopup(Clone)"));
  Advance(0.5);
  Tap("GetBtn");
  ASSERT_TRUE(WaitForAdvert().is_object());
  WatchAndClose(0.5);
  bool tip = false;
  for (int i = 0; i < 30 && !tip; ++i) {
    const json tree = client->Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"]) tip = tip || o.value("text", "") == "No Ads.";
    if (!tip) Advance(0.1);
  }
  EXPECT_TRUE(tip) << "no tip for an advert left early";
  Advance(1.0);
  EXPECT_EQ(User()["luckyPopupData"].value("currentCount", -1), spins) << "a spin without the advert watched";
}

}  // namespace

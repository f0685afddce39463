// The lucky wheel and the chest end to end, adverts off (every advert pays at once), against a
// server whose rules make the day two spins long and the chest cool for 62 seconds, so that
// the used-up wheel, both countdown formats and the chest's return to ready all come within
// the test's time.
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "GameE2E.h"

namespace {

using pqtest::Child;
using json = nlohmann::json;

class LuckyChestE2ETest : public pqtest::GameE2ETest {
 protected:
  void SetUp() override {
    GameE2ETest::SetUp();
    if (HasFatalFailure()) return;
    // The same keys and data, served under the test's rules.
    server.reset();
    std::ofstream(dir / "rules.json") << json{{"wheel", {{"dailyLimit", 2}}}, {"chest", {{"coolingSeconds", 62}}}};
    server = std::make_unique<Child>(
        serverExe, std::vector<std::string>{"serve", "--data-dir", (dir / "server").string(), "--listen", "127.0.0.1:0",
                                            "--log-level", "warn", "--rules", (dir / "rules.json").string()});
    auto line = server->ReadLine(15);
    ASSERT_TRUE(line && line->rfind("listening on ", 0) == 0) << line.value_or("no address");
    baseUrl = line->substr(13);
    client = StartClient({}, {"--no-ads"});
    ASSERT_TRUE(client->ok());
    ASSERT_FALSE(WaitForHome(*client, 30).empty());
    Advance(1.5);  // the fade into the home scene is over
  }

  // The active object named `name` under an object whose path contains `under`, or null.
  json Node(const std::string& under, const std::string& name) {
    json tree = client->Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("path", "").find(under) != std::string::npos && o.value("name", "") == name) return o;
    return nullptr;
  }
  std::string TextOf(const std::string& under, const std::string& name) {
    json n = Node(under, name);
    return n.is_object() ? n.value("text", "") : "";
  }
  bool Interactable(const std::string& under, const std::string& name) {
    json n = Node(under, name);
    return n.is_object() && n.value("interactable", false);
  }
  bool Shown(const std::string& under, const std::string& name) { return Node(under, name).is_object(); }
  void Advance(double seconds) { client->Ask({{"cmd", "advance"}, {"seconds", seconds}}); }
  void Tap(const std::string& name, int times = 1) {
    json answer = client->Ask({{"cmd", "tap"}, {"name", name}, {"times", times}});
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
  }
  bool WaitFor(const std::string& name, double seconds = 10) {
    return client->Ask({{"cmd", "waitFor"}, {"name", name}, {"timeout", seconds}}, seconds + 20).value("found", false);
  }
  // Advances until the object named `name` is gone; false if it stays.
  bool WaitGone(const std::string& name, double seconds = 5) {
    for (double t = 0; t < seconds; t += 0.1) {
      if (!Shown("", name)) return true;
      Advance(0.1);
    }
    return false;
  }
  // Advances until the chest shows `seconds` left; false if the countdown passes it or stalls.
  bool AdvanceToCd(const std::string& chest, int seconds) {
    for (int i = 0; i < 1000; ++i) {
      const int cd = Node("", chest).value("cdTime", -1);
      if (cd <= seconds) return cd == seconds;
      Advance(0.1);
    }
    return false;
  }
  json User() { return client->Ask({{"cmd", "state"}})["userManager"]; }
  // The seconds of a pause caption such as "15s".
  static std::optional<int> PauseSeconds(const std::string& caption) {
    std::smatch m;
    if (!std::regex_match(caption, m, std::regex(R"((\d+)s)"))) return std::nullopt;
    return std::stoi(m[1]);
  }

  // Spins once from a ready wheel and checks the landing on the server's prize and the
  // reward it paid; the wheel stays open with the reward popup over it.
  void SpinAndLand(int spinsBefore) {
    const std::string wheel = "LuckyPopup(Clone)";
    json before = User();
    Tap("GetBtn");
    json after = AdvanceUntil(*client, 20, [&](const json& s) {
      return s["userManager"]["luckyPopupData"].value("currentCount", -1) == spinsBefore + 1;
    });
    ASSERT_FALSE(after.empty()) << "the server did not count the spin";
    const json data = after["userManager"]["luckyPopupData"];
    const int id = data["itemId"];
    // While it turns the spin button and the close button are out of use.
    json panel = Node("", wheel);
    EXPECT_TRUE(panel.value("spinning", false));
    EXPECT_FALSE(Interactable(wheel, "GetBtn"));
    EXPECT_FALSE(Interactable(wheel, "CloseBtn"));
    client->Ask({{"cmd", "back"}});  // nor does the back key close it
    Advance(0.2);
    EXPECT_TRUE(Shown("", wheel));
    ASSERT_TRUE(WaitFor("CongratulationsPopup(Clone)", 8)) << "no reward popup after the spin";

    panel = Node("", wheel);
    const double angle = panel["wheelAngle"];
    EXPECT_GE(angle, 45.0 * id - 360) << "item " << id;
    EXPECT_LE(angle, 45.0 * id - 316) << "item " << id;
    const int slot = panel["pointerSlot"];
    ASSERT_GE(slot, 0);
    const json items = after["userManager"]["luckyItems"];
    ASSERT_LT(slot, static_cast<int>(items.size()));
    EXPECT_EQ(items[slot]["id"], id) << "the pointer shows slot " << slot << " at " << angle << " degrees";
    // The slot under the pointer shows the amount the reward popup gives.
    const int number = items[slot]["number"];
    const int type = items[slot]["type"];
    EXPECT_EQ(TextOf(wheel + "/Window/LuckyPanel/Slot" + std::to_string(slot), "Num"), "+" + std::to_string(number));
    EXPECT_EQ(TextOf("CongratulationsPopup(Clone)", "AwardNum"), "+" + std::to_string(data.value("rewardNum", 0)));
    const json& user = after["userManager"];
    // Coins and diamonds change by the prize, and only the prize's own balance.
    EXPECT_EQ(user["goldNum"].get<int>(), before["goldNum"].get<int>() + (type == 1 ? number : 0));
    EXPECT_EQ(user["diamondNum"].get<int>(), before["diamondNum"].get<int>() + (type == 2 ? number : 0));
    EXPECT_EQ(TextOf(wheel, "Ads"), "15s");
  }

  std::unique_ptr<Child> client;
};

TEST_F(LuckyChestE2ETest, WheelLandsOnTheDrawnPrizePausesAndIsUsedUp) {
  const std::string wheel = "LuckyPopup(Clone)";
  EXPECT_TRUE(Shown("LuckyBtn", "RedDot")) << "spins are left: the wheel's dot shows";
  Tap("LuckyBtn");
  ASSERT_TRUE(WaitFor(wheel));
  Advance(1.5);  // the buttons have faded in
  EXPECT_EQ(TextOf(wheel, "Ads"), "0/2");
  EXPECT_TRUE(Interactable(wheel, "GetBtn"));

  SpinAndLand(0);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(Shown("LuckyBtn", "RedDot")) << "no dot during the pause";
  EXPECT_FALSE(Interactable(wheel, "GetBtn"));
  Tap("OkBtn");
  ASSERT_TRUE(WaitGone("CongratulationsPopup(Clone)"));

  // The pause goes on with the wheel closed and shows again, five seconds on, when it reopens.
  Tap(FindPath(*client, wheel, "CloseBtn"));
  ASSERT_TRUE(WaitGone(wheel));
  Advance(5);
  Tap("LuckyBtn");
  ASSERT_TRUE(WaitFor(wheel));
  std::optional<int> left = PauseSeconds(TextOf(wheel, "Ads"));
  ASSERT_TRUE(left.has_value()) << TextOf(wheel, "Ads");
  EXPECT_GE(*left, 9);
  EXPECT_LE(*left, 10);
  EXPECT_FALSE(Interactable(wheel, "GetBtn"));
  Advance(2);
  std::optional<int> later = PauseSeconds(TextOf(wheel, "Ads"));
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(*later, *left - 2) << "one second per second";
  Advance(*later + 0.5);
  EXPECT_EQ(TextOf(wheel, "Ads"), "1/2");
  EXPECT_TRUE(Interactable(wheel, "GetBtn"));
  EXPECT_TRUE(Shown("LuckyBtn", "RedDot")) << "the pause is over and a spin is left";

  // The second spin starts from where the first one stopped and lands on its own prize; it is
  // the day's last, so after its pause the button stays out of use and the dot stays off.
  SpinAndLand(1);
  if (HasFatalFailure()) return;
  Tap("OkBtn");
  ASSERT_TRUE(WaitGone("CongratulationsPopup(Clone)"));
  Advance(15.5);
  EXPECT_EQ(TextOf(wheel, "Ads"), "2/2");
  EXPECT_FALSE(Interactable(wheel, "GetBtn"));
  EXPECT_FALSE(Shown("LuckyBtn", "RedDot"));
  EXPECT_EQ(User()["luckyPopupData"]["currentCount"], 2);
}

TEST_F(LuckyChestE2ETest, ChestCountsDownPaysOnceAndTurnsReady) {
  const std::string chest = "ChestPopup(Clone)";
  const std::string open = client->Ask({{"cmd", "text"}, {"id", 1032}})["text"];
  EXPECT_TRUE(Shown("ChestBtn", "RedDot"));
  Tap("ChestBtn");
  ASSERT_TRUE(WaitFor(chest));
  Advance(1);
  EXPECT_EQ(TextOf(chest, "Text"), open);
  EXPECT_TRUE(Interactable(chest, "OpenBtn"));

  // A double tap opens it once.
  json before = User();
  Tap("OpenBtn", 2);
  ASSERT_TRUE(WaitFor("CongratulationsPopup(Clone)", 10));
  json after = User();
  const int reward = after["chestReward"];
  EXPECT_GT(reward, 0);
  EXPECT_EQ(after["goldNum"].get<int>(), before["goldNum"].get<int>() + reward);
  EXPECT_EQ(after["boxOpenNum"], 1);
  EXPECT_EQ(TextOf("CongratulationsPopup(Clone)", "AwardNum"), "+" + std::to_string(reward));
  EXPECT_FALSE(Shown("ChestBtn", "RedDot")) << "no dot while the chest cools";
  EXPECT_FALSE(after["canChest"].get<bool>());

  // 62 seconds show as minutes and seconds, unpadded, then as seconds alone.
  const std::string shown = TextOf(chest, "Text");
  EXPECT_TRUE(shown == "1:2" || shown == "1:1") << shown;
  Tap("OkBtn");
  ASSERT_TRUE(WaitGone("CongratulationsPopup(Clone)"));
  json popup = Node("", chest);
  const int cd = popup["cdTime"];
  Advance(1);
  EXPECT_EQ(Node("", chest)["cdTime"], cd - 1);
  for (const auto& [seconds, caption] : {std::pair{60, "1:0"}, {59, "59s"}, {45, "45s"}}) {
    ASSERT_TRUE(AdvanceToCd(chest, seconds)) << seconds;
    EXPECT_EQ(TextOf(chest, "Text"), caption);
  }

  // Cooling: taps do nothing, and the server is not asked.
  EXPECT_FALSE(Interactable(chest, "OpenBtn"));
  Tap("OpenBtn");
  Advance(1);
  EXPECT_FALSE(Shown("", "LoadingPopup(Clone)"));
  EXPECT_FALSE(Shown("", "CongratulationsPopup(Clone)"));
  EXPECT_EQ(User()["goldNum"], after["goldNum"]);
  EXPECT_EQ(User()["boxOpenNum"], 1);

  // The countdown reaches zero: ready again, with its dot. The popup counts game time, which
  // a headless run makes pass far faster than the server's clock, so the server still refuses
  // this opening: its message shows, the overlay goes with it, and nothing is paid.
  Advance(45);
  EXPECT_EQ(TextOf(chest, "Text"), open);
  EXPECT_TRUE(Interactable(chest, "OpenBtn"));
  EXPECT_TRUE(Shown("ChestBtn", "RedDot"));
  Tap("OpenBtn");
  ASSERT_TRUE(WaitFor("RetryPopup(Clone)", 10)) << "no refusal prompt";
  EXPECT_EQ(TextOf("RetryPopup(Clone)", "Tip"), "The chest is not ready yet.");
  Tap(FindPath(*client, "RetryPopup(Clone)", "CloseBtn"));
  ASSERT_TRUE(WaitGone("RetryPopup(Clone)"));
  EXPECT_TRUE(WaitGone("LoadingPopup(Clone)", 1)) << "the overlay outlived the refusal";
  EXPECT_FALSE(Shown("", "CongratulationsPopup(Clone)"));
  EXPECT_EQ(User()["goldNum"], after["goldNum"]);
  EXPECT_EQ(User()["boxOpenNum"], 1);
}

// Reopened while it cools, the chest shows the server's remaining time, not a fresh one.
TEST_F(LuckyChestE2ETest, ReopenedChestShowsTheServersRemainingTime) {
  const std::string chest = "ChestPopup(Clone)";
  Tap("ChestBtn");
  ASSERT_TRUE(WaitFor(chest));
  Advance(1);
  Tap("OpenBtn");
  ASSERT_TRUE(WaitFor("CongratulationsPopup(Clone)", 10));
  Tap("OkBtn");
  ASSERT_TRUE(WaitGone("CongratulationsPopup(Clone)"));
  Tap(FindPath(*client, chest, "CloseBtn"));
  ASSERT_TRUE(WaitGone(chest));
  // Game time runs far faster than the server's clock: the server has seen well under 62 s.
  Tap("ChestBtn");
  ASSERT_TRUE(WaitFor(chest));
  Advance(1);
  json popup = Node("", chest);
  EXPECT_FALSE(popup.value("isReady", true));
  EXPECT_GT(popup.value("cdTime", 0), 40);
  EXPECT_LE(popup.value("cdTime", 0), 62);
  EXPECT_FALSE(Interactable(chest, "OpenBtn"));
}

}  // namespace

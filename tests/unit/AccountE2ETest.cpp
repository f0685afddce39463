// The account and gift-card screens end to end: the headless game against the real server.
// A guest sees their UID and the sign-in buttons, a failed Google sign-in says so and changes
// nothing, the privacy link asks for its page, and the home banner steps aside while the
// popup is open; a bound player sees the account with its name,
// and cancelling it (after the warning's countdown and the confirmation) deletes the player on
// the server, leaves the open account popup showing the fresh guest, and the next start is that
// guest. The gift card's conditions follow the server's rules and counts, its "Go" buttons lead
// to the account popup and the wheel, and its activation opens the gift page.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "AccountE2E.h"

namespace {

using nlohmann::json;
using pqtest::Child;

constexpr const char* kPrivacy = "https://privacy.pebblequest.test/policy";

class AccountE2ETest : public pqtest::AccountE2ETest {
 protected:
  void SetUp() override {
    pqtest::AccountE2ETest::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(dir / "client.json") << json{
        {"rsaPublicKeyFile", (dir / "server" / "rsa_public.b64").string()},
        {"privacyUrl", kPrivacy}}.dump();
  }
  std::unique_ptr<Child> StartAtHome() {
    auto client = StartClient({});
    EXPECT_TRUE(client->ok());
    EXPECT_EQ(WaitForHome(*client, 20).value("scene", ""), "HomeScene");
    Advance(*client, 2);  // the fade into the home scene takes every tap
    return client;
  }
  void RestartHome(std::unique_ptr<Child>& client) {
    ASSERT_EQ(RestartAtHome(client).value("scene", ""), "HomeScene");
    Advance(*client, 2);
  }
  void OpenAccount(Child& client) {
    ASSERT_TRUE(Tap(client, "AccountBtn"));
    ASSERT_TRUE(WaitFor(client, "AccountPopup(Clone)"));
    Advance(client, 1.2);  // its parts have popped in
  }
  // Some text on screen says `text`, within `seconds` of game time.
  bool Says(Child& client, const std::string& text, double seconds = 2) {
    for (double t = 0; t < seconds; t += 0.1) {
      json tree = client.Ask({{"cmd", "tree"}});
      for (const json& o : tree["objects"])
        if (o.value("text", "") == text) return true;
      Advance(client, 0.1);
    }
    return false;
  }
  static std::vector<std::string> UrlsAsked(Child& client) {
    return client.Ask({{"cmd", "state"}})["urlsAsked"].get<std::vector<std::string>>();
  }
  // The popups open on every popup host of the scene, the home scene's and the level host's.
  static std::vector<std::string> Popups(Child& client) {
    std::vector<std::string> open;
    json state = client.Ask({{"cmd", "state"}});
    for (const json& host : state["popups"])
      for (const json& popup : host["popups"]) open.push_back(popup.is_string() ? popup.get<std::string>() : "?");
    return open;
  }
};

TEST_F(AccountE2ETest, AGuestSeesTheirUidAndAFailedSignInChangesNothing) {
  Serve();
  auto client = StartAtHome();
  const std::string uid = Player(*client).value("uid", "");
  ASSERT_FALSE(uid.empty());
  OpenAccount(*client);
  EXPECT_EQ(TextOf(*client, "AccountPopup", "Title"), "Account");
  EXPECT_EQ(TextOf(*client, "UnloginPanel", "UID"), "UID:" + uid);
  EXPECT_TRUE(Shown(*client, "UnloginPanel", "GoogleBtn"));
  EXPECT_FALSE(Shown(*client, "UnloginPanel", "AppleBtn")) << "no Apple sign-in on this platform";
  EXPECT_FALSE(Shown(*client, "AccountPopup", "LoginedPanel"));
  EXPECT_FALSE(Shown(*client, "AccountPopup", "CancellBtn")) << "a guest has no account to cancel";
  EXPECT_EQ(TextOf(*client, "PrivacyBtn", "PrivacyText"), "Privacy Policy");

  // The game's Google sign-in cannot succeed here: the tip says so, nothing else changes.
  ASSERT_TRUE(TapIn(*client, "AccountPopup", "GoogleBtn", 0.1));
  EXPECT_TRUE(Says(*client, Lang(*client, 10005)));
  Advance(*client, 1);
  EXPECT_EQ(Popups(*client), std::vector<std::string>{"AccountPopup(Clone)"}) << "the loading overlay is gone";
  json player = Player(*client);
  EXPECT_EQ(player.value("status", -1), 0);
  EXPECT_EQ(player.value("uid", ""), uid);
  EXPECT_TRUE(Shown(*client, "AccountPopup", "UnloginPanel"));
  EXPECT_FALSE(Shown(*client, "AccountPopup", "LoginedPanel"));

  EXPECT_TRUE(UrlsAsked(*client).empty());
  ASSERT_TRUE(TapIn(*client, "AccountPopup", "PrivacyBtn"));
  EXPECT_EQ(UrlsAsked(*client), std::vector<std::string>{kPrivacy});

  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

TEST_F(AccountE2ETest, ABoundPlayerCancelsTheAccountAndBecomesAFreshGuest) {
  Serve();
  auto client = StartAtHome();
  const std::string device = Device();
  const std::string oldUid = Player(*client).value("uid", "");
  ASSERT_NO_FATAL_FAILURE(Bind(device, "sub-ann", "Ann", baseUrl + "/icons/gold.png"));
  ASSERT_NO_FATAL_FAILURE(RestartHome(client));
  ASSERT_EQ(Player(*client).value("status", -1), 1);
  ASSERT_EQ(Player(*client).value("uid", ""), oldUid);

  OpenAccount(*client);
  EXPECT_FALSE(Shown(*client, "AccountPopup", "UnloginPanel"));
  EXPECT_EQ(TextOf(*client, "LoginedPanel", "UserName"), "Name:Ann");
  EXPECT_EQ(TextOf(*client, "LoginedPanel", "UID"), "UID:" + oldUid);
  EXPECT_EQ(Node(*client, "LoginedPanel", "UserAvatar").value("sprite", ""), "avatar")
      << "the account's own picture, downloaded when the session started";
  EXPECT_EQ(TextOf(*client, "CancellBtn", "Text"), "Cancell");

  // The warning first, its continue button covered while the seconds run.
  ASSERT_TRUE(TapIn(*client, "AccountPopup", "CancellBtn", 0.2));
  ASSERT_TRUE(WaitFor(*client, "CancellPopup(Clone)"));
  Advance(*client, 0.1);
  EXPECT_EQ(TextOf(*client, "CancellPopup", "Title"), "Cancellation");
  EXPECT_EQ(TextOf(*client, "CdCover", "CdTime"), "Continue(5s)");
  Advance(*client, 1);
  EXPECT_EQ(TextOf(*client, "CdCover", "CdTime"), "Continue(4s)");
  ASSERT_TRUE(TapIn(*client, "CancellPopup", "CdCover"));
  EXPECT_FALSE(Shown(*client, "CancellPopup", "VerifyCancellPanel")) << "the cover takes the tap";
  Advance(*client, 4);
  EXPECT_FALSE(Shown(*client, "CancellPopup", "CdCover"));
  EXPECT_TRUE(Shown(*client, "ReadyCancellPanel", "ContinueBtn"));

  // The confirmation names the account.
  ASSERT_TRUE(TapIn(*client, "CancellPopup", "ContinueBtn"));
  EXPECT_EQ(TextOf(*client, "CancellPopup", "Title"), "Warning");
  EXPECT_FALSE(Shown(*client, "CancellPopup", "ReadyCancellPanel"));
  EXPECT_EQ(TextOf(*client, "VerifyCancellPanel", "VerifyTip"),
            "You are destroying your account [Ann],Please operate with caution");
  const pqtest::AccountE2ETest::Session before = SessionOf(device);
  ASSERT_TRUE(TapIn(*client, "VerifyCancellPanel", "VerifyBtn", 0.1));
  EXPECT_TRUE(Says(*client, Lang(*client, 10008), 10)) << "Successfully Deleted";
  Advance(*client, 1);
  EXPECT_EQ(Popups(*client), std::vector<std::string>{"AccountPopup(Clone)"});

  // A fresh guest, on screen in the popup that stayed open.
  json player = Player(*client);
  const std::string newUid = player.value("uid", "");
  EXPECT_EQ(player.value("status", -1), 0);
  EXPECT_NE(newUid, oldUid);
  EXPECT_EQ(TextOf(*client, "UnloginPanel", "UID"), "UID:" + newUid);
  EXPECT_FALSE(Shown(*client, "AccountPopup", "LoginedPanel"));
  EXPECT_FALSE(Shown(*client, "AccountPopup", "CancellBtn"));

  // The old player is gone on the server: its session is refused.
  json old = Game().Get("/levelGame/user/activationInfo", before.token).Json();
  EXPECT_NE(old.value("code", 1), 1) << old.dump();

  ASSERT_NO_FATAL_FAILURE(RestartHome(client));
  player = Player(*client);
  EXPECT_EQ(player.value("status", -1), 0);
  EXPECT_EQ(player.value("uid", ""), newUid);
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

TEST_F(AccountE2ETest, TheBannerIsHiddenWhileTheAccountPopupIsOpen) {
  Serve();
  std::ofstream(dir / "ad-behaviour.json") << json{{"*", {{"*", {{"loadSeconds", 0.2}}}}}}.dump();
  auto client = StartClient({}, {"--ad-behaviour", (dir / "ad-behaviour.json").string()});
  ASSERT_FALSE(WaitForHome(*client, 30).empty());
  Advance(*client, 2);  // the fade into the home scene takes every tap
  auto banner = [](const json& s) { return s["ads"]["banner"].is_object(); };
  // The networks may still be loading when the home scene first asks for its banner; it asks
  // again whenever it becomes the active screen.
  if (AdvanceUntil(*client, 10, banner).empty()) {
    ASSERT_TRUE(Tap(*client, "LuckyBtn"));
    ASSERT_TRUE(WaitFor(*client, "LuckyPopup(Clone)"));
    client->Ask({{"cmd", "back"}});
  }
  ASSERT_FALSE(AdvanceUntil(*client, 10, banner).empty()) << "no banner on the home scene";

  OpenAccount(*client);
  EXPECT_TRUE(client->Ask({{"cmd", "state"}})["ads"]["banner"].is_null());
  ASSERT_TRUE(TapIn(*client, "AccountPopup", "CloseBtn", 1));
  EXPECT_FALSE(AdvanceUntil(*client, 10, banner).empty()) << "the banner came back with the popup gone";
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

// ---------------------------------------------------------------- the gift card

struct GiftCase {
  const char* name;
  bool loginRequired;
  bool bound;
  int spins;  // of the 10 required
  bool loginMet, spinsMet;
  const char* go;     // the "Go" button tapped, under this row; nullptr: activate
  const char* opens;  // the popup it opens
};

void PrintTo(const GiftCase& c, std::ostream* os) { *os << c.name; }

class GiftCardE2ETest : public AccountE2ETest, public ::testing::WithParamInterface<GiftCase> {};

TEST_P(GiftCardE2ETest, ConditionsAsTheServerCountsThem) {
  const GiftCase& c = GetParam();
  Serve({{"requiredSpins", 10}, {"loginRequired", c.loginRequired}, {"webViewType", 1}});
  auto client = StartAtHome();
  const std::string device = Device();
  if (c.bound) {
    ASSERT_NO_FATAL_FAILURE(Bind(device, "sub-gift", "Gift"));
    ASSERT_NO_FATAL_FAILURE(RestartHome(client));
    ASSERT_EQ(Player(*client).value("status", -1), 1);
  }
  ASSERT_NO_FATAL_FAILURE(Spin(device, c.spins));

  ASSERT_TRUE(Tap(*client, "PayPalBtn"));
  ASSERT_TRUE(WaitFor(*client, "PayPalPopup(Clone)"));
  Advance(*client, 1);
  EXPECT_EQ(TextOf(*client, "PayPalPopup", "Title"), "Activate GiftCard");
  EXPECT_EQ(TextOf(*client, "Task1", "Text"), "1、Login account");
  EXPECT_EQ(TextOf(*client, "Task2", "Text"), "2、Spin 10 times(" + std::to_string(c.spins) + "/10)");
  EXPECT_EQ(Shown(*client, "Task1", "CompleteIcon"), c.loginMet);
  EXPECT_EQ(Shown(*client, "Task1", "GoBtn"), !c.loginMet);
  EXPECT_EQ(Shown(*client, "Task2", "CompleteIcon"), c.spinsMet);
  EXPECT_EQ(Shown(*client, "Task2", "GoBtn"), !c.spinsMet);
  json activate = Node(*client, "PayPalPopup", "ActiveBtn");
  const bool both = c.loginMet && c.spinsMet;
  EXPECT_EQ(activate.value("interactable", !both), both);
  EXPECT_EQ(activate.value("sprite", ""), both ? "UI/ButtonGreen" : "UI/ButtonGrey");

  if (c.go) {
    ASSERT_TRUE(TapIn(*client, c.go, "GoBtn"));
    EXPECT_TRUE(WaitFor(*client, c.opens));
    Advance(*client, 1);
    EXPECT_EQ(Popups(*client), std::vector<std::string>{c.opens});
  } else {
    // Activated: the page opens in the system browser (webViewType 1), and from now on the
    // home button opens it directly.
    ASSERT_TRUE(TapIn(*client, "PayPalPopup", "ActiveBtn", 1.5));
    EXPECT_TRUE(Popups(*client).empty());
    EXPECT_TRUE(Player(*client).value("isActivation", false));
    const std::string uid = Player(*client).value("uid", "");
    std::vector<std::string> urls = UrlsAsked(*client);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_NE(urls[0].find("/gift/index.html?uid=" + uid), std::string::npos) << urls[0];
    ASSERT_TRUE(Tap(*client, "PayPalBtn", 1.5));
    EXPECT_TRUE(Popups(*client).empty());
    EXPECT_EQ(UrlsAsked(*client), (std::vector<std::string>{urls[0], urls[0]}));
  }
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GiftCardE2ETest,
    ::testing::Values(GiftCase{"BoundAndTenOfTenActivates", true, true, 10, true, true, nullptr, nullptr},
                      GiftCase{"NineOfTenLeadsToTheWheel", true, true, 9, true, false, "Task2", "LuckyPopup(Clone)"},
                      GiftCase{"GuestWithoutLoginRequiredActivates", false, false, 10, true, true, nullptr, nullptr},
                      GiftCase{"GuestWithLoginRequiredLeadsToTheAccount", true, false, 0, false, false, "Task1",
                               "AccountPopup(Clone)"}),
    [](const ::testing::TestParamInfo<GiftCase>& info) { return std::string(info.param.name); });

}  // namespace

// Pictures of the account screens in the game's three languages, kept as test artefacts in
// <build>/test-artifacts/screens/: the account popup of a guest and of a bound account, the
// cancellation's warning and its confirmation, and the gift card's conditions. From the real
// game against the real server, adverts off. Each picture must not be blank, its layout must
// be clean, and every text shown must have all its glyphs in the fonts found.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AccountE2E.h"
#include "LayoutCheck.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"

namespace {

using json = nlohmann::json;
using pqtest::Child;

class AccountScreensTest : public pqtest::AccountE2ETest {
 protected:
  static void SetUpTestSuite() {
    pqtest::AccountE2ETest::SetUpTestSuite();
    pqtest::UseDummyDrivers();
    sdl_ = new engine::sdl::SdlSystem();
    fonts_ = new engine::sdl::FontLibrary();
  }
  static void TearDownTestSuite() {
    delete fonts_;
    delete sdl_;
    pqtest::AccountE2ETest::TearDownTestSuite();
  }

  std::unique_ptr<Child> Client(int lang) {
    return std::make_unique<Child>(
        PQ_CLIENT_EXE,
        std::vector<std::string>{"--headless", "--automation", "--seed", "5", "--no-ads", "--lang",
                                 std::to_string(lang), "--data-dir", (dir / DataDir(lang)).string(), "--config",
                                 (dir / "client.json").string(), "--server", baseUrl},
        std::vector<std::string>{"LC_ALL=C", "LANG=C", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  }
  static std::string DataDir(int lang) { return "client-" + std::to_string(lang); }
  std::unique_ptr<Child> AtHome(int lang) {
    auto client = Client(lang);
    EXPECT_TRUE(client->ok());
    EXPECT_FALSE(WaitForHome(*client, 30).empty());
    Advance(*client, 2);
    return client;
  }
  void Shoot(Child& client, const std::string& name) {
    auto file = pqtest::ArtefactDir() / (name + ".png");
    json shot = client.Ask({{"cmd", "screenshot"}, {"path", file.string()}});
    ASSERT_TRUE(shot.value("ok", false)) << shot.dump();
    EXPECT_GT(pqtest::Colours(file), 2u) << name << " looks blank";
    pqtest::ExpectCleanLayout(client, name);
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.contains("text")) {
        const std::string text = o["text"];
        EXPECT_TRUE(fonts_->MissingGlyphs(text).empty()) << name << ": \"" << text << "\"";
      }
  }

  static engine::sdl::SdlSystem* sdl_;
  static engine::sdl::FontLibrary* fonts_;
};

engine::sdl::SdlSystem* AccountScreensTest::sdl_ = nullptr;
engine::sdl::FontLibrary* AccountScreensTest::fonts_ = nullptr;

TEST_F(AccountScreensTest, AccountCancellationAndGiftCardInEveryLanguage) {
  ASSERT_TRUE(sdl_->ok()) << sdl_->error();
  Serve();
  const char* names[] = {"Ann Lee", "李安", "陳美玲"};
  for (int code = 0; code < 3; ++code) {
    SCOPED_TRACE("lang " + std::to_string(code));
    const std::string lang = "-" + std::to_string(code);
    auto client = AtHome(code);
    ASSERT_TRUE(Tap(*client, "AccountBtn"));
    ASSERT_TRUE(WaitFor(*client, "AccountPopup(Clone)"));
    Advance(*client, 1.2);
    Shoot(*client, "account-guest" + lang);
    ASSERT_TRUE(TapIn(*client, "AccountPopup", "CloseBtn", 1));

    // The same player with its account bound and a few spins made.
    const std::string device = Device(DataDir(code));
    ASSERT_NO_FATAL_FAILURE(Bind(device, "sub-screens-" + std::to_string(code), names[code]));
    ASSERT_NO_FATAL_FAILURE(Spin(device, 3));
    client->Ask({{"cmd", "quit"}});
    ASSERT_EQ(client->Wait(10), 0);
    client = AtHome(code);

    ASSERT_TRUE(Tap(*client, "AccountBtn"));
    ASSERT_TRUE(WaitFor(*client, "AccountPopup(Clone)"));
    Advance(*client, 1.2);
    Shoot(*client, "account-bound" + lang);
    ASSERT_TRUE(TapIn(*client, "AccountPopup", "CancellBtn"));
    ASSERT_TRUE(WaitFor(*client, "CancellPopup(Clone)"));
    Advance(*client, 0.8);
    Shoot(*client, "cancel-warning" + lang);
    Advance(*client, 5);
    ASSERT_TRUE(TapIn(*client, "CancellPopup", "ContinueBtn", 0.6));
    Shoot(*client, "cancel-confirm" + lang);
    ASSERT_TRUE(TapIn(*client, "CancellPopup", "CloseBtn", 1));
    ASSERT_TRUE(TapIn(*client, "AccountPopup", "CloseBtn", 1));

    ASSERT_TRUE(Tap(*client, "PayPalBtn"));
    ASSERT_TRUE(WaitFor(*client, "PayPalPopup(Clone)"));
    Advance(*client, 1);
    Shoot(*client, "giftcard" + lang);

    client->Ask({{"cmd", "quit"}});
    EXPECT_EQ(client->Wait(10), 0);
  }
}

}  // namespace

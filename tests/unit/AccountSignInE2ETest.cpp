// The account popup's Google sign-in end to end, as a guest goes through it: the game in this
// process against the real game server and the real development identity provider, the
// player's browser scripted. A sign-in binds the account and the popup turns to the account
// panel with the token's name and the account's picture, downloaded and drawn in its own
// colours; a denied sign-in says "Login Failure" and changes nothing; an account without a
// picture logs in and loads none; a picture slower than the login still reaches the panel.
// No code or token reaches a log.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/Sprite.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/FrameRenderer.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/Viewport.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "hub/AccountPopup.h"
#include "net/NetManager.h"
#include "tests/unit/SigninE2E.h"

namespace {

using nlohmann::json;
using pqtest::Visit;

class AccountSignInE2ETest : public pqtest::SigninGameTest {
 protected:
  static void SetUpTestSuite() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    sdl_ = new engine::sdl::SdlSystem();
    fonts_ = new engine::sdl::FontLibrary();
  }
  static void TearDownTestSuite() {
    delete fonts_;
    delete sdl_;
    fonts_ = nullptr;
    sdl_ = nullptr;
  }
  void SetUp() override {
    SigninGameTest::SetUp();
    if (HasFatalFailure()) return;
    driver = std::make_unique<engine::AutomationDriver>(E());
    root = pq::GameRoot::Instance;
    ASSERT_NE(root, nullptr);
    E().Advance(2);  // the fade into the home scene takes every tap
  }
  void TearDown() override {
    driver.reset();
    SigninGameTest::TearDown();
  }

  bool Tap(const std::string& name) {
    return driver->Handle(json{{"cmd", "tap"}, {"name", name}}.dump()).value("ok", false);
  }
  // Opens the account popup from the home screen, its parts popped in.
  pq::AccountPopup* OpenAccount() {
    if (!Tap("AccountBtn")) return nullptr;
    if (!RunUntil([] { return engine::GameObject::Find("AccountPopup(Clone)") != nullptr; }, 10)) return nullptr;
    E().Advance(1.2);
    return engine::GameObject::Find("AccountPopup(Clone)")->GetComponent<pq::AccountPopup>();
  }
  // Taps the Google button and runs until the sign-in and the account login are over: the
  // loading overlay gone, the popup on either panel.
  void SignInFrom(pq::AccountPopup& popup, Visit visit) {
    browser->Script({visit});
    ASSERT_TRUE(Tap("GoogleBtn"));
    ASSERT_TRUE(RunUntil([&] { return !browser->seen().empty(); })) << "the browser was opened";
    ASSERT_TRUE(RunUntil([&] { return engine::GameObject::Find("LoadingPopup(Clone)") == nullptr; }, 30));
    textsAtTheEnd = Texts();  // the small tip is still up
    E().Advance(1.5);         // the panel's parts have popped in
    browser->Join();
    (void)popup;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    const json tree = driver->Handle(R"({"cmd":"tree"})");
    for (const json& o : tree["objects"])
      if (o.contains("text")) texts.push_back(o.value("text", ""));
    return texts;
  }
  // Whether `text` was on screen as the sign-in ended.
  bool Said(const std::string& text) const {
    return std::find(textsAtTheEnd.begin(), textsAtTheEnd.end(), text) != textsAtTheEnd.end();
  }
  static std::string Lang(int id) { return pq::LangManager::GetInstance().UpdateLang(id); }

  // The drawn pixel (0xAARRGGBB) at the centre of `object` on a 540 × 960 screen.
  std::uint32_t DrawnAtCentreOf(engine::GameObject& object) {
    auto offscreen = std::make_unique<engine::sdl::OffscreenRenderer>(*fonts_);
    std::string error;
    EXPECT_TRUE(offscreen->Render(540, 960, error)) << error;
    auto rect = engine::CanvasRectOf(object);
    if (!rect) return 0;
    engine::Vec2 p = offscreen->frame()->viewport().CanvasToPixel(rect->center());
    return offscreen->PixelAt(int(p.x), int(p.y));
  }

  static engine::sdl::SdlSystem* sdl_;
  static engine::sdl::FontLibrary* fonts_;
  std::unique_ptr<engine::AutomationDriver> driver;
  pq::GameRoot* root = nullptr;
  std::vector<std::string> textsAtTheEnd;
};

engine::sdl::SdlSystem* AccountSignInE2ETest::sdl_ = nullptr;
engine::sdl::FontLibrary* AccountSignInE2ETest::fonts_ = nullptr;

int Red(std::uint32_t p) { return p >> 16 & 0xff; }
int Green(std::uint32_t p) { return p >> 8 & 0xff; }
int Blue(std::uint32_t p) { return p & 0xff; }
// How far a pixel is from grey: the spread of its channels.
int Chroma(std::uint32_t p) { return std::max({Red(p), Green(p), Blue(p)}) - std::min({Red(p), Green(p), Blue(p)}); }

// The centre pixel of a picture's bytes decoded as the game's texture cache decodes them.
std::uint32_t CentreOfPicture(const std::vector<std::uint8_t>& bytes, int side) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  SDL_Surface* raw = IMG_isSVG(rw) ? IMG_LoadSizedSVG_RW(rw, side, side) : IMG_Load_RW(rw, 0);
  SDL_RWclose(rw);
  if (!raw) return 0;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!argb) return 0;
  std::uint32_t p = static_cast<std::uint32_t*>(argb->pixels)[(argb->h / 2) * (argb->pitch / 4) + argb->w / 2];
  SDL_FreeSurface(argb);
  return p;
}

TEST_F(AccountSignInE2ETest, AGuestSignsInWithGoogleAndSeesTheAccountWithItsPicture) {
  pq::AccountPopup* popup = OpenAccount();
  ASSERT_NE(popup, nullptr);
  const std::string uid = root->userManager->uid;
  ASSERT_EQ(root->userManager->status, 0);
  EXPECT_TRUE(popup->unloginPanel->activeSelf());
  EXPECT_FALSE(popup->loginedPanel->activeSelf());

  ASSERT_NO_FATAL_FAILURE(SignInFrom(*popup, Visit{Visit::Act::SignIn, "Ann Lee", "ann@example.com"}));
  std::vector<pqtest::Seen> seen = browser->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].redirect.status, 302);
  EXPECT_NE(seen[0].landing.body.find("Signed in"), std::string::npos);

  // Bound on the server, the same player, named as the token names them.
  const pq::UserManager& um = *root->userManager;
  EXPECT_EQ(um.status, 1);
  EXPECT_EQ(um.uid, uid);
  EXPECT_EQ(um.userName, "Ann Lee");
  EXPECT_TRUE(Said(Lang(10006))) << "Login Successful";
  // The popup shows the account panel.
  EXPECT_FALSE(popup->unloginPanel->activeSelf());
  EXPECT_TRUE(popup->loginedPanel->activeInHierarchy());
  EXPECT_EQ(popup->userName->text, Lang(1004) + "Ann Lee");
  EXPECT_EQ(popup->loginedUID->text, "UID:" + uid);
  EXPECT_TRUE(popup->cancellBtn->activeInHierarchy());

  // The picture the token names was downloaded into the player state and is the one shown.
  ASSERT_TRUE(manager->CurrentUser() && manager->CurrentUser()->imageUrl);
  const std::string pictureUrl = *manager->CurrentUser()->imageUrl;
  EXPECT_EQ(pictureUrl.rfind(issuer + "/avatar/", 0), 0u) << pictureUrl;
  ASSERT_NE(um.avatarSprite, nullptr);
  pqtest::Page served = pqtest::Fetch(pictureUrl);
  ASSERT_EQ(served.status, 200);
  EXPECT_EQ(um.avatarSprite->encoded, std::vector<std::uint8_t>(served.body.begin(), served.body.end()));
  ASSERT_NE(popup->userAvatar->sprite, nullptr);
  EXPECT_EQ(popup->userAvatar->sprite->encoded, um.avatarSprite->encoded);
  // Drawn on screen in the picture's own colours: a pebble in colour, not grey.
  const std::uint32_t drawn = DrawnAtCentreOf(*popup->userAvatar->gameObject());
  const std::uint32_t picture = CentreOfPicture(um.avatarSprite->encoded, 228);
  EXPECT_GT(Chroma(picture), 40) << "the picture decodes to colour, not to grey: " << std::hex << picture;
  EXPECT_NEAR(Red(drawn), Red(picture), 6);
  EXPECT_NEAR(Green(drawn), Green(picture), 6);
  EXPECT_NEAR(Blue(drawn), Blue(picture), 6);

  // Neither the code nor the identity token reached any log.
  std::string logs = AllLogs();
  EXPECT_NE(logs.find("谷歌登录成功UserId:"), std::string::npos) << "the game's log was captured";
  EXPECT_NE(logs.find("/levelGame/user/login"), std::string::npos) << "the server's log was captured";
  EXPECT_NE(logs.find("POST /token"), std::string::npos) << "the provider's log was captured";
  ASSERT_FALSE(seen[0].code.empty());
  EXPECT_EQ(logs.find(seen[0].code), std::string::npos) << "the authorization code is in the logs";
  ASSERT_TRUE(manager->CurrentUser()->idToken);
  const std::string& token = *manager->CurrentUser()->idToken;
  EXPECT_EQ(logs.find(token.substr(token.find('.') + 1, 40)), std::string::npos) << "the token's claims are logged";
  EXPECT_EQ(logs.find(token.substr(token.rfind('.') + 1, 40)), std::string::npos) << "its signature is logged";
}

TEST_F(AccountSignInE2ETest, ADeniedSignInSaysLoginFailureAndChangesNothing) {
  pq::AccountPopup* popup = OpenAccount();
  ASSERT_NE(popup, nullptr);
  const std::string uid = root->userManager->uid;
  ASSERT_NO_FATAL_FAILURE(SignInFrom(*popup, Visit{Visit::Act::Deny, "", ""}));
  EXPECT_NE(browser->seen()[0].redirect.location.find("error=access_denied"), std::string::npos);
  EXPECT_TRUE(Said(Lang(10005))) << "Login Failure";
  EXPECT_EQ(root->userManager->status, 0);
  EXPECT_EQ(root->userManager->uid, uid);
  EXPECT_EQ(root->userManager->avatarSprite, nullptr);
  EXPECT_TRUE(popup->unloginPanel->activeInHierarchy());
  EXPECT_FALSE(popup->loginedPanel->activeSelf());
  EXPECT_EQ(popup->unloginUID->text, "UID:" + uid);
  std::string logs = AllLogs();
  EXPECT_EQ(logs.find("POST /token"), std::string::npos) << "no token was asked for";
  EXPECT_EQ(logs.find("/levelGame/user/login"), std::string::npos) << "the server heard of no login";
}

TEST_F(AccountSignInE2ETest, AnAccountWithoutAPictureLogsInAndLoadsNone) {
  pq::AccountPopup* popup = OpenAccount();
  ASSERT_NE(popup, nullptr);
  auto shownBefore = popup->userAvatar->sprite;
  ASSERT_NO_FATAL_FAILURE(
      SignInFrom(*popup, Visit{Visit::Act::SignIn, "Bo", "bo@example.com", false, /*noPicture=*/true}));
  ASSERT_TRUE(manager->CurrentUser());
  EXPECT_FALSE(manager->CurrentUser()->imageUrl) << "the token carries no picture address";
  EXPECT_FALSE(pqtest::Claims(manager->CurrentUser()->idToken.value_or("")).contains("picture"));
  EXPECT_EQ(root->userManager->status, 1);
  EXPECT_EQ(popup->userName->text, Lang(1004) + "Bo");
  EXPECT_TRUE(popup->loginedPanel->activeInHierarchy());
  // No picture is asked for, now or in the seconds after (a picture that never comes is
  // retried every second), and the frame keeps the default one.
  // The home screen has settled: nothing is downloading in these seconds.
  int framesDownloading = 0;
  for (double t = 0; t < 3; t += E().fixedStep()) {
    E().Advance(E().fixedStep());
    if (root->netManager->http().pending() > 0) ++framesDownloading;
  }
  EXPECT_EQ(framesDownloading, 0) << "an empty picture address is fetched again and again";
  EXPECT_EQ(root->userManager->avatarSprite, nullptr);
  EXPECT_EQ(popup->userAvatar->sprite, shownBefore);
  EXPECT_EQ(AllLogs().find("GET /avatar/"), std::string::npos);
}

TEST_F(AccountSignInE2ETest, APictureSlowerThanTheLoginStillReachesTheAccountPanel) {
  pq::AccountPopup* popup = OpenAccount();
  ASSERT_NE(popup, nullptr);
  auto placeholder = popup->userAvatar->sprite;
  browser->Script({Visit{Visit::Act::SignIn, "Cy", "cy@example.com"}});
  ASSERT_TRUE(Tap("GoogleBtn"));
  // The moment the sign-in is answered the picture is asked for, and the provider, which
  // serves it, stops answering (the game server already holds its keys): the login goes on.
  ASSERT_TRUE(RunUntil([&] { return manager->CurrentUser().has_value(); }));
  provider->Signal(SIGSTOP, 0);
  const bool loggedIn = RunUntil([&] { return root->userManager->status == 1 && popup->loginedPanel->activeSelf(); });
  E().Advance(1.5);
  const auto shownWhileWaiting = popup->userAvatar->sprite;
  provider->Signal(SIGCONT, 0);
  ASSERT_TRUE(loggedIn) << "the account login does not wait for the picture";
  EXPECT_EQ(shownWhileWaiting, placeholder) << "the default picture, while the account's is on its way";
  ASSERT_TRUE(RunUntil([&] { return root->userManager->avatarSprite != nullptr; }));
  E().Advance(0.5);
  ASSERT_NE(popup->userAvatar->sprite, nullptr);
  EXPECT_NE(popup->userAvatar->sprite, placeholder);
  EXPECT_EQ(popup->userAvatar->sprite->encoded, root->userManager->avatarSprite->encoded);
}

}  // namespace

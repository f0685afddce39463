// The level's result popups with their real templates over a real match-3 scene: the stars
// of the win popup, when it asks for interstitials, the doubled reward counting up, and the
// continuation offer (advert button spent, diamonds, the shop, adverts that fail). Adverts
// come from fake workers in the advertising facade; the server is a fake that answers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "FakeMatch3Services.h"
#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/EventCenter.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "home/HomeScene.h"
#include "match3/GameScene.h"
#include "match3/LosePopup.h"
#include "match3/Match3Registry.h"
#include "match3/Match3Services.h"
#include "match3/NoMovesOrTimePopup.h"
#include "match3/ResultPopupTemplates.h"
#include "match3/WinPopup.h"
#include "scenes/HomePopupTemplates.h"
#include "ui/LevelScene.h"
#include "ui/LoadingPopup.h"
#include "ui/Popup.h"
#include "ui/UiTemplates.h"

using namespace pq;
using engine::GameObject;

namespace {

// Every test gets its own assets directory, fake server and advert manager. The services, the game
// root and the event centre are global, so SetUp installs or clears them and TearDown undoes that;
// otherwise one test would see the objects of another.
class ResultPopupsTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    // The directory is the test's own because LoadScene writes a level file into it. Only the art
    // is linked in from the real assets.
    dir = pqtest::MakeLevelAssetsDir("pq-result-popups-");
    // The game's art, so that the popups' sprites (grey stars, spent button) are real.
    std::filesystem::create_directory_symlink(std::filesystem::path(PQ_ASSETS_DIR) / "art", dir / "art");
    E().resources().SetAssetsDir(dir);
    RegisterUiTemplates(E().resources());
    RegisterHomeScene(E().scenes());
    RegisterMatch3(E().resources(), E().scenes());
    RegisterResultPopupTemplates(E().resources());
    RegisterHomePopupTemplates(E().resources());  // the home scene's offer after a win
    pqtest::RegisterShopPopupStandIn(E().resources());
    services = std::make_shared<pqtest::FakeMatch3Services>();
    // The fake becomes the service that the popups ask, while the fixture keeps its own pointer,
    // so tests can set the user's data and count the calls afterwards.
    Match3Services::Install(services);

    root = pqtest::MakeIdleRoot(services->user);
    root->isOpenAds = true;
    ads = GameObject::Create("KoraAdsManager")->AddComponent<KoraAdsManager>();
    // Only the interstitial worker is set up for all tests. The reward manager has none until a
    // test adopts one, and that absence is what the tests of the missing advert rely on.
    pqtest::Adopt(ads->interstitialManager, interstitial);
  }
  void TearDown() override {
    // An error that the engine logged during the test fails it, even if its own checks passed.
    for (const std::string& e : errors) ADD_FAILURE() << "logged: " << e;
    engine::PlayerPrefs::DeleteKey("Lang");  // the other tests read English
    Match3Services::Install(nullptr);
    GameRoot::Instance = nullptr;
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
    std::filesystem::remove_all(dir);  // the link goes, the art stays
  }

  // The match-3 scene on a 3 × 2 board of the given limit type; the player's counter
  // `passLevel` leads to the level file 3 (so do 228 and 453: the 225 files repeat).
  GameScene* LoadScene(const std::string& limitType, int32_t passLevel = 3) {
    Json tiles = Json::array();
    // Six tiles for the 3 × 2 board, placed so that no line of three is equal and nothing matches
    // by itself.
    for (const char* type : {"Block1", "Block2", "Block3", "Block2", "Block1", "Block3"})
      tiles.push_back({{"$type", "BlockTile"}, {"blockerType", "None"}, {"type", type}});
    Json level = {{"id", 3},
                  {"width", 3},
                  {"height", 2},
                  {"tiles", tiles},
                  {"limitType", limitType},
                  {"limit", 10},
                  {"penalty", 0},
                  {"goals", Json::array()},
                  {"availableColors", {"ColorBlock1", "ColorBlock2", "ColorBlock3"}},
                  {"score1", 100},
                  {"score2", 200},
                  {"score3", 300}};
    // The counter has to be set before the scene loads, because it decides which level file is
    // read.
    services->user->passLevel = passLevel;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before the scene reads it.
    std::ofstream(dir / "Levels" / "3.json") << level.dump();
    E().scenes().LoadScene(kMatch3SceneName);
    // Loading takes some frames. The result is null if the scene did not come up, so callers
    // assert on it before going on.
    Frames(3);
    return GameScene::ins.get();
  }
  // The host is looked up at each call because loading a scene again replaces it. There is no null
  // check, so LoadScene must have succeeded first.
  LevelScene* Host() { return GameObject::Find("LevelScene")->GetComponent<LevelScene>(); }

  // Opens a popup through the host and returns it, or null if it did not arrive in the frames run
  // here. The callback writes to a local variable, so the popup has to come before this method
  // returns; `opened` runs at that moment, for data the popup needs early.
  template <class P>
  P* Open(const std::string& path, std::function<void(P*)> opened = {}) {
    P* popup = nullptr;
    Host()->OpenPopup<P>(path, [&popup, opened](P* p) {
      popup = p;
      if (opened) opened(p);
    });
    Frames(40);  // loaded, started, and its opening animation played
    return popup;
  }
  // The counter is set first, because the popup decides by it whether to ask for an interstitial
  // on opening.
  WinPopup* OpenWin(int32_t passLevel) {
    services->user->passLevel = passLevel;
    return Open<WinPopup>("Popups/WinPopup");
  }
  NoMovesOrTimePopup* OpenOffer(GameScene* scene, int32_t current, int32_t max, int32_t price) {
    // The record takes its values in the order maximum, price, current, unlike the parameters.
    // OpenOffer(scene, 1, 3, 20) stores {3, 20, 1}, and the popup shows "1/3" and the price 20.
    services->user->checkIncreaseSteps = std::make_shared<CheckIncreaseSteps>(CheckIncreaseSteps{max, price, current});
    return Open<NoMovesOrTimePopup>("Popups/NoMovesOrTimePopup",
                                    [scene](NoMovesOrTimePopup* p) { p->SetGameScene(scene); });
  }
  // Presses the middle of the object on screen, so the tap takes the same way as a player's: a
  // button that is not interactable ignores it, which a direct call of its handler would not show.
  // A failed assertion in here leaves only Tap, not the calling test.
  void Tap(GameObject* go) {
    auto rect = engine::CanvasRectOf(*go);
    ASSERT_TRUE(rect.has_value());
    engine::AutomationDriver::TapAt(E(), rect->center().x, rect->center().y);
  }
  // The popups the host shows now, by name.
  std::vector<std::string> HostStack() {
    std::vector<std::string> names;
    // The list can still hold handles of destroyed popups, and these are skipped. The order is
    // kept, with the popup opened first at the front.
    for (auto& h : Host()->currentPopups)
      if (h.alive()) names.push_back(h->name);
    return names;
  }
  // Names are those of instances, so they need the "(Clone)" ending, as in "ShopPopup(Clone)".
  bool OnHost(const std::string& name) {
    std::vector<std::string> stack = HostStack();
    return std::find(stack.begin(), stack.end(), name) != stack.end();
  }

  std::filesystem::path dir;
  std::shared_ptr<pqtest::FakeMatch3Services> services;
  GameRoot* root = nullptr;
  pqtest::NoNetworks noNetworks;
  KoraAdsManager* ads = nullptr;
  std::shared_ptr<pqtest::FakeInterstitialWorker> interstitial = std::make_shared<pqtest::FakeInterstitialWorker>();
};

// ---------------------------------------------------------------- win popup

TEST_F(ResultPopupsTest, StarsNotEarnedAreGreyAndTheirSparklesStop) {
  ASSERT_NE(LoadScene("Moves"), nullptr);
  struct Case {
    int32_t stars;
    bool lit[3];
  };
  // Besides 0 to 3 stars, 7 checks that a number above three lights all three and reaches no
  // further.
  for (Case c : {Case{3, {true, true, true}}, Case{2, {true, true, false}}, Case{1, {true, false, false}},
                 Case{0, {false, false, false}}, Case{7, {true, true, true}}}) {
    SCOPED_TRACE("stars " + std::to_string(c.stars));
    WinPopup* win = OpenWin(4);
    ASSERT_NE(win, nullptr);
    // Without this the comparison below would mean nothing: against a null sprite any star with a
    // picture would count as lit.
    ASSERT_NE(win->disabledStarSprite, nullptr);
    win->SetStars(c.stars);
    engine::ui::Image* stars[3] = {win->star1.get(), win->star2.get(), win->star3.get()};
    GameObject* effects[3][2] = {{win->star1Particles.get(), win->star1WhiteParticles.get()},
                                 {win->star2Particles.get(), win->star2WhiteParticles.get()},
                                 {win->star3Particles.get(), win->star3WhiteParticles.get()}};
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(stars[k], nullptr);
      EXPECT_EQ(stars[k]->sprite != win->disabledStarSprite, c.lit[k]) << "star " << k + 1;
      for (GameObject* fx : effects[k]) {
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->activeSelf(), c.lit[k]) << "effect of star " << k + 1;
      }
    }
    // The popup is closed and given time to go before the next round opens another one of the same
    // name.
    win->Close();
    Frames(40);
  }
}

TEST_F(ResultPopupsTest, InterstitialsOnOpeningAfterLevelTenAndOnClosingOddEarlyLevels) {
  ASSERT_NE(LoadScene("Moves"), nullptr);
  auto reward = pqtest::Adopt(ads->rewardManager, std::make_shared<pqtest::FakeRewardWorker>());
  struct Case {
    int32_t passLevel;
    bool doubled;
    int onOpen, onClose;
  };
  // Level 5 asks on closing, but not after a doubled reward; 4 and 10 are even and ask for
  // nothing. Level 11 asks on opening and then not again on closing, although it is odd. Level 10
  // also marks the limit, as opening starts to ask only above it.
  for (Case c : {Case{5, false, 0, 1}, Case{4, false, 0, 0}, Case{10, false, 0, 0}, Case{5, true, 0, 0},
                 Case{11, false, 1, 0}, Case{1, false, 0, 1}}) {
    SCOPED_TRACE("passLevel " + std::to_string(c.passLevel) + (c.doubled ? " doubled" : ""));
    // The fake worker lives through all rounds, so its counter starts again at zero for each.
    interstitial->script.shows = 0;
    WinPopup* win = OpenWin(c.passLevel);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(interstitial->script.shows, c.onOpen);
    EXPECT_EQ(win->yourScoreText->text, "Your Score:");
    EXPECT_EQ(win->noThanksText->text, "no,thanks");
    if (c.doubled) {
      win->OnDouble();
      E().Advance(0.6);  // the rewarded video reports half a second after its close
    }
    EXPECT_EQ(win->isDouble, c.doubled);
    win->OnClsoe();
    // The advert of opening is taken off first. For level 11 the counter stays at 1, and 1 - 1
    // gives the expected 0.
    EXPECT_EQ(interstitial->script.shows - c.onOpen, c.onClose);
    // The transition to the home scene; the next case starts from the match-3 scene again.
    E().Advance(1.2);
    EXPECT_EQ(E().scenes().activeSceneName(), "HomeScene");
    ASSERT_NE(LoadScene("Moves"), nullptr);
  }
}

TEST_F(ResultPopupsTest, DoubledRewardCountsUpInHalfASecondAndLeavesOnlyOk) {
  ASSERT_NE(LoadScene("Moves"), nullptr);
  pqtest::Adopt(ads->rewardManager, std::make_shared<pqtest::FakeRewardWorker>());
  WinPopup* win = OpenWin(12);
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->okBtn->activeSelf());
  Tap(win->doubleBtn.get());
  // The button is animated: its action follows the press by 0.1 s; the advert reports half a
  // second after its close.
  for (int frame = 0; frame < 50 && services->Count("GetDoubleReward") == 0; ++frame) Frames(1);
  EXPECT_EQ(services->Count("GetDoubleReward"), 1);
  EXPECT_TRUE(win->okBtn->activeSelf());
  EXPECT_FALSE(win->doubleBtn->activeSelf());
  EXPECT_FALSE(win->closeBtn->activeSelf());
  EXPECT_TRUE(win->isDouble);

  // Frame by frame from the tap: the label rises from near +0 to exactly +150 at 0.5 s.
  std::vector<int> values;
  // The label is read before each frame runs, so values[k] is its state after k frames of 1/60 s.
  // Half a second is 30 frames: values[25] falls before the end and values[32] just after it.
  for (int frame = 0; frame < 40; ++frame) {
    const std::string& text = win->addGold->text;
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text[0], '+') << text;
    values.push_back(std::stoi(text.substr(1)));
    Frames(1);
  }
  // An even climb to 150 in 30 frames makes 5 a frame, so 20 leaves a few frames of room for the
  // start.
  EXPECT_LE(values.front(), 20);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_LT(values[25], 150) << "not there before half a second";
  EXPECT_EQ(values[32], 150);
  EXPECT_EQ(values.back(), 150);

  win->OnClsoe();  // OK leaves for home without another advert
  EXPECT_EQ(interstitial->script.shows, 1) << "only the one of opening at level 12";
}

TEST_F(ResultPopupsTest, DoubleWithoutAnAdvertShowsNoAdsAndChangesNothing) {
  ASSERT_NE(LoadScene("Moves"), nullptr);
  WinPopup* win = OpenWin(4);
  ASSERT_NE(win, nullptr);
  // A known text, so that the check at the end can tell that no count-up has touched the label.
  win->addGold->text = "+40";
  win->OnDouble();  // no rewarded worker: NoAd
  EXPECT_EQ(services->tips, std::vector<int32_t>{10003});
  EXPECT_EQ(services->Count("GetDoubleReward"), 0);
  EXPECT_FALSE(win->isDouble);
  EXPECT_TRUE(win->doubleBtn->activeSelf());
  EXPECT_TRUE(win->closeBtn->activeSelf());
  EXPECT_FALSE(win->okBtn->activeSelf());
  // Longer than the half second a count-up takes, so one started by mistake would show.
  Frames(40);
  EXPECT_EQ(win->addGold->text, "+40");
}

// ---------------------------------------------------------------- continuation offer

TEST_F(ResultPopupsTest, OfferWordsTheMovesOrTheTimeVariant) {
  struct Case {
    const char* limitType;
    const char* title1;
    const char* title2;
  };
  for (Case c : {Case{"Moves", "Out of moves!", "Add +5 extra moves to continue."},
                 Case{"Time", "Out of time!", "Add +15 extra seconds to continue."}}) {
    SCOPED_TRACE(c.limitType);
    GameScene* scene = LoadScene(c.limitType);
    ASSERT_NE(scene, nullptr);
    NoMovesOrTimePopup* offer = OpenOffer(scene, 0, 3, 20);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->gameScene.get(), scene);
    EXPECT_EQ(offer->title1Text->text, c.title1);
    EXPECT_EQ(offer->title2Text->text, c.title2);
    engine::ui::Image* icon = offer->cenIcon.get();
    bool timed = std::string(c.limitType) == "Time";
    EXPECT_EQ(icon->sprite == offer->noTimeSp, timed);
    // Size and sprite change together: only the time variant has the icon of 323 × 352. In the
    // moves variant it is enough that one of the two sides differs.
    engine::Vec2 size = engine::ui::RectOf(icon->gameObject())->sizeDelta;
    EXPECT_EQ(size.x == 323 && size.y == 352, timed);
  }
}

TEST_F(ResultPopupsTest, SpentAdvertsGreyTheAdButtonWhileDiamondsStillContinue) {
  GameScene* scene = LoadScene("Moves");
  ASSERT_NE(scene, nullptr);
  auto reward = pqtest::Adopt(ads->rewardManager, std::make_shared<pqtest::FakeRewardWorker>());
  services->user->diamondNum = 50;
  // The level is put into the state in which the offer appears, finished and with nothing left, so
  // that going on can be seen in both values.
  scene->flow.gameFinished = true;
  scene->flow.currentLimit = 0;

  // Three of three adverts are used up, while 50 diamonds cover the price of 20.
  NoMovesOrTimePopup* offer = OpenOffer(scene, 3, 3, 20);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(interstitial->script.shows, 1) << "the offer always asks for an interstitial";
  EXPECT_EQ(offer->diamond->text, "50");
  EXPECT_EQ(offer->ad->text, "3/3");
  EXPECT_EQ(offer->diaPrice->text, "20");
  EXPECT_FALSE(offer->adBtn->interactable);
  EXPECT_EQ(offer->adBtnBg->sprite, offer->noSp);
  // Guards the check above, which two null sprites would pass as well.
  ASSERT_NE(offer->noSp, nullptr);

  // The tap goes through the input on purpose: the spent button must show no advert, send no
  // request and leave no loading overlay.
  Tap(offer->adBtn->gameObject());
  Frames(5);
  EXPECT_EQ(reward->script.shows, 0);
  EXPECT_EQ(services->Count("GetIncreaseSteps 1"), 0);
  EXPECT_FALSE(OnHost("LoadingPopup(Clone)"));

  // The purchase may destroy the popup, after which the plain pointer must not be used. The handle
  // can be asked whether the popup still lives.
  auto handle = engine::MakeHandle(offer);
  Tap(offer->diaBtn->gameObject());
  Frames(40);
  // The fake records a call together with its argument. Continuing by diamonds sends 4, and
  // continuing by an advert sends 1.
  EXPECT_EQ(services->Count("GetIncreaseSteps 4"), 1);
  EXPECT_TRUE(!handle.alive() || handle->closed()) << "closed after the purchase";
  EXPECT_FALSE(OnHost("LoadingPopup(Clone)"));
  EXPECT_FALSE(scene->flow.gameFinished) << "the level goes on";
  // The five extra moves are added to the limit of 0 set above.
  EXPECT_EQ(scene->flow.currentLimit, 5);
}

TEST_F(ResultPopupsTest, AdButtonWithAdvertsLeftLooksAndWorksNormally) {
  GameScene* scene = LoadScene("Time");
  ASSERT_NE(scene, nullptr);
  auto reward = pqtest::Adopt(ads->rewardManager, std::make_shared<pqtest::FakeRewardWorker>());
  scene->flow.gameFinished = true;
  NoMovesOrTimePopup* offer = OpenOffer(scene, 1, 3, 20);
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->adBtn->interactable);
  // The counterpart of the spent button: with 1 of 3 adverts used, the normal sprite stays.
  EXPECT_NE(offer->adBtnBg->sprite, offer->noSp);
  EXPECT_EQ(offer->ad->text, "1/3");

  auto handle = engine::MakeHandle(offer);
  Tap(offer->adBtn->gameObject());
  // Forty frames are two thirds of a second and outlast the half second after which the advert
  // reports. Only that report leads to the request to the server.
  Frames(40);
  EXPECT_EQ(reward->script.shows, 1);
  EXPECT_EQ(services->Count("GetIncreaseSteps 1"), 1);
  EXPECT_TRUE(!handle.alive() || handle->closed());
  EXPECT_FALSE(OnHost("LoadingPopup(Clone)"));
  EXPECT_FALSE(scene->flow.gameFinished);
}

TEST_F(ResultPopupsTest, TooFewDiamondsShowTheTipAndOpenTheShopOverTheOffer) {
  GameScene* scene = LoadScene("Moves");
  ASSERT_NE(scene, nullptr);
  int upBarShown = 0;
  EventCenter::GetInstance().AddEventListener("ShowGameSceneUpBar",
                                              EventAction::Named(this, "test", [&upBarShown] { ++upBarShown; }));
  // One diamond short of the price of 20, the closest case that must be refused.
  services->user->diamondNum = 19;
  NoMovesOrTimePopup* offer = OpenOffer(scene, 0, 3, 20);
  ASSERT_NE(offer, nullptr);
  offer->OnDiamond();
  Frames(5);
  EXPECT_EQ(services->tips, std::vector<int32_t>{1093});
  // The lack of diamonds is noticed before anything is sent, so the server sees no request.
  EXPECT_EQ(services->Count("GetIncreaseSteps 4"), 0);
  EXPECT_TRUE(OnHost("ShopPopup(Clone)"));
  EXPECT_EQ(upBarShown, 1);
  EXPECT_FALSE(offer->closed()) << "the offer stays beneath the shop";
}

// Three failures follow each other on the same offer: no advert at all, an advert closed early and
// a purchase the server refuses. The tips and counters add up over the test, so each check
// includes the steps before it.
TEST_F(ResultPopupsTest, FailedAdvertOrRefusedPurchaseLeavesTheOfferOpen) {
  GameScene* scene = LoadScene("Moves");
  ASSERT_NE(scene, nullptr);
  scene->flow.gameFinished = true;
  services->user->diamondNum = 100;
  NoMovesOrTimePopup* offer = OpenOffer(scene, 0, 3, 20);
  ASSERT_NE(offer, nullptr);

  offer->OnAd();  // no rewarded worker: NoAd
  Frames(5);
  EXPECT_EQ(services->tips, std::vector<int32_t>{10003});
  EXPECT_EQ(services->Count("GetIncreaseSteps 1"), 0);

  auto unfinished = std::make_shared<pqtest::FakeRewardWorker>();
  // The advert is shown this time but closed before its end, so it must not count as watched.
  unfinished->script.show = pqtest::AdScript::Show::CloseEarly;
  pqtest::Adopt(ads->rewardManager, unfinished);
  offer->OnAd();
  E().Advance(0.6);  // NotFinish comes half a second after the close
  // The second 10003 belongs to the unfinished advert, which gives the same tip as a missing one.
  EXPECT_EQ(services->tips, (std::vector<int32_t>{10003, 10003}));

  services->increaseRefused = true;
  offer->OnDiamond();
  Frames(5);
  // The request did go out, since 100 diamonds are enough; it is the refusal that keeps the offer
  // open and the level finished.
  EXPECT_EQ(services->Count("GetIncreaseSteps 4"), 1);

  EXPECT_FALSE(offer->closed());
  EXPECT_FALSE(OnHost("LoadingPopup(Clone)")) << "every outcome removes the overlay";
  EXPECT_TRUE(scene->flow.gameFinished);
}

TEST_F(ResultPopupsTest, RetryPopupClosedWithoutRetryTakesTheOverlayAlong) {
  GameScene* scene = LoadScene("Moves");
  ASSERT_NE(scene, nullptr);
  scene->flow.gameFinished = true;
  services->user->diamondNum = 100;
  NoMovesOrTimePopup* offer = OpenOffer(scene, 0, 3, 20);
  ASSERT_NE(offer, nullptr);
  auto handle = engine::MakeHandle(offer);

  // Only one request fails, so the second try further down is answered normally.
  services->networkFailures = 1;
  offer->OnDiamond();
  Frames(40);
  // From bottom to top: the loading overlay stays between the offer and the retry popup while the
  // player decides. Were it left there after the retry popup closes, it would cover the offer's
  // buttons.
  EXPECT_EQ(HostStack(),
            (std::vector<std::string>{"NoMovesOrTimePopup(Clone)", "LoadingPopup(Clone)", "RetryPopup(Clone)"}));
  GameObject* close = GameObject::Find("RetryPopup(Clone)")->FindChild("Window/CloseBtn");
  ASSERT_NE(close, nullptr);
  Tap(close);
  Frames(5);
  EXPECT_EQ(HostStack(), std::vector<std::string>{"NoMovesOrTimePopup(Clone)"}) << "nothing blocks the offer";
  EXPECT_FALSE(offer->closed());

  // The offer works again.
  Tap(offer->diaBtn->gameObject());
  Frames(40);
  // Two, because the request that failed on the network was counted too.
  EXPECT_EQ(services->Count("GetIncreaseSteps 4"), 2);
  EXPECT_TRUE(!handle.alive() || handle->closed());
  EXPECT_TRUE(HostStack().empty());
  EXPECT_FALSE(scene->flow.gameFinished);
}

TEST_F(ResultPopupsTest, GivingUpOpensTheLosePopupNamingTheLevelPlayed) {
  // A loss leaves the counter where it was; past the last level file the counter, not the
  // file's id, is the level the player knows. The caption is in the player's language.
  struct Case {
    int32_t passLevel;
    int32_t lang;
    const char* caption;
  };
  for (const Case& c : {Case{3, 0, "Level 3"}, Case{228, 2, "關卡 228"}, Case{453, 1, "关卡 453"}}) {
    SCOPED_TRACE(c.caption);
    // The language is stored before the scene and its popups are made, so that they read it when
    // they set their texts.
    PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", c.lang);
    GameScene* scene = LoadScene("Moves", c.passLevel);
    ASSERT_NE(scene, nullptr);
    // The file's id is 3 in all three cases, so the captions 228 and 453 can only come from the
    // counter.
    ASSERT_EQ(scene->level.id, 3);
    NoMovesOrTimePopup* offer = OpenOffer(scene, 0, 3, 20);
    ASSERT_NE(offer, nullptr);
    offer->OnClose();
    EXPECT_TRUE(offer->closed());
    // The offer counts as closed at once, but the lose popup needs a few frames to load.
    Frames(5);
    ASSERT_TRUE(OnHost("LosePopup(Clone)"));
    auto* lose = GameObject::Find("LosePopup(Clone)")->GetComponent<LosePopup>();
    ASSERT_NE(lose, nullptr);
    EXPECT_EQ(lose->levelText->text, c.caption);
  }
}

}  // namespace

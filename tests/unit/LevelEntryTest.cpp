// The way into a level from the home scene with the real templates: the play button and
// the offer after a level (lives popup, start popup filled from a fixture level file, the
// missing-level notice or prompt), the start popup's Play (lives check, server start, scene
// change), and the two small popups of the entry. The server is a fake that answers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeMatch3Services.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "home/HomeScene.h"
#include "match3/GoalUiElement.h"
#include "match3/LevelEntryTemplates.h"
#include "match3/Match3Registry.h"
#include "match3/Match3Services.h"
#include "match3/StartGamePopup.h"
#include "scenes/AlertPopup.h"
#include "scenes/BuyLivesPopup.h"
#include "scenes/HomePopupTemplates.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"
#include "ui/UiTemplates.h"

using namespace pq;
using engine::GameObject;

namespace {

// Level file 5: two collect goals, a score goal, score1 = 123.
Json FixtureLevel() {
  // Six tiles for the 3 by 2 board, row by row: Block1, Block2, Block3 on top and Block2, Block1,
  // Block3 below.
  Json tiles = Json::array();
  for (const char* type : {"Block1", "Block2", "Block3", "Block2", "Block1", "Block3"})
    tiles.push_back({{"$type", "BlockTile"}, {"blockerType", "None"}, {"type", type}});
  // The score goal stands between the two collect goals, so the popup has to skip it by its type
  // and still keep the order 10, 4.
  Json goals = Json::array({{{"$type", "CollectBlockGoal"}, {"blockType", "Block1"}, {"amount", 10}},
                            {{"$type", "ReachScoreGoal"}, {"score", 500}},
                            {{"$type", "CollectBlockerGoal"}, {"blockerType", "Ice"}, {"amount", 4}}});
  // score1 is 123 while the score goal asks for 500, so a test can tell which of the two figures
  // the popup shows.
  return {{"id", 5},        {"width", 3},           {"height", 2},
          {"tiles", tiles}, {"limitType", "Moves"}, {"limit", 20},
          {"penalty", 0},   {"goals", goals},       {"availableColors", {"ColorBlock1", "ColorBlock2", "ColorBlock3"}},
          {"score1", 123},  {"score2", 456},        {"score3", 789}};
}

// Each test gets its own assets directory, a fake server and an idle root. The event centre, the
// installed services and GameRoot::Instance outlive a test, so they are set up and cleared around
// each one. Anything left in `errors` when a test ends fails it.
class LevelEntryTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    dir = pqtest::MakeLevelAssetsDir("pq-level-entry-");
    // Level 5 is the file the tests open; levels 6, 7 and 8 serve them as levels without a file.
    std::ofstream(dir / "Levels" / "5.json") << FixtureLevel().dump();
    E().resources().SetAssetsDir(dir);
    RegisterUiTemplates(E().resources());
    RegisterHomeScene(E().scenes());
    RegisterMatch3(E().resources(), E().scenes());
    RegisterLevelEntryTemplates(E().resources());
    RegisterHomePopupTemplates(E().resources());
    pqtest::RegisterShopPopupStandIn(E().resources());
    services = std::make_shared<pqtest::FakeMatch3Services>();
    // The price of a play: the popup shows it as "-2", and one life is too few to pay it.
    services->user->lessPhysical = 2;
    Match3Services::Install(services);
    root = pqtest::MakeIdleRoot(services->user);
    root->isOpenAds = false;
  }
  void TearDown() override {
    for (const std::string& e : errors) ADD_FAILURE() << "logged: " << e;
    Match3Services::Install(nullptr);
    GameRoot::Instance = nullptr;
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Arrives in the home scene; `afterLevel` as when coming back from a level.
  HomeScene* Arrive(bool afterLevel) {
    // With isFirstIn true the home scene opens nothing by itself; with false it makes its offer on
    // arrival.
    root->isFirstIn = !afterLevel;
    E().scenes().LoadScene("HomeScene");
    Frames(40);  // the offer, if any, is open and its animation played
    return HomeScene::Instance.get();
  }
  LevelScene* Host() { return GameObject::Find("LevelScene")->GetComponent<LevelScene>(); }
  // Names of the open popups from the bottom of the stack to the top. Handles whose popup is
  // already destroyed are skipped, so a closed popup counts as gone once its object is.
  std::vector<std::string> HostPopups() {
    std::vector<std::string> names;
    for (auto& h : Host()->currentPopups)
      if (h.alive()) names.push_back(h->name);
    return names;
  }
  // Gives null when the stack is empty or its last popup is dead, so callers check the result
  // before using it.
  template <class P>
  P* Top() {
    auto& stack = Host()->currentPopups;
    return stack.empty() || !stack.back().alive() ? nullptr : stack.back()->GetComponent<P>();
  }
  // A failed ASSERT leaves only this function, not the test that called it; the test then runs on
  // without the tap.
  void Tap(GameObject* go) {
    auto rect = engine::CanvasRectOf(*go);
    ASSERT_TRUE(rect.has_value());
    engine::AutomationDriver::TapAt(E(), rect->center().x, rect->center().y);
  }
  void PressPlay() {
    Tap(GameObject::Find("PlayBtn"));
    Frames(40);
  }
  // The start popup of level `passLevel`, through the play button.
  StartGamePopup* OpenStart(int32_t passLevel) {
    services->user->passLevel = passLevel;
    // Five lives, well above the price of 2, so that lives never stand in the way of the start
    // popup here.
    services->user->life = 5;
    Arrive(false);
    PressPlay();
    return Top<StartGamePopup>();
  }
  std::filesystem::path dir;
  std::shared_ptr<pqtest::FakeMatch3Services> services;
  GameRoot* root = nullptr;
};

TEST_F(LevelEntryTest, PlayButtonOffersTheLevelOrWhatStandsInItsWay) {
  struct Case {
    int32_t life, passLevel;
    const char* popup;
  };
  // One life is less than a play costs, yet level 230 still opens the start popup: the play button
  // stops only a player with no lives, and the price is checked later by the popup's own Play.
  // Level 7 has lives but no file.
  for (Case c :
       {Case{0, 5, "BuyLivesPopup(Clone)"}, Case{1, 230, "StartGamePopup(Clone)"}, Case{3, 7, "AlertPopup(Clone)"}}) {
    SCOPED_TRACE(std::string(c.popup) + " at level " + std::to_string(c.passLevel));
    services->user->life = c.life;
    services->user->passLevel = c.passLevel;
    Arrive(false);
    EXPECT_TRUE(HostPopups().empty()) << "nothing before the press";
    PressPlay();
    EXPECT_EQ(HostPopups(), std::vector<std::string>{c.popup});
  }
  // The last case of the loop left its alert open, so it is still on top here.
  AlertPopup* alert = Top<AlertPopup>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->bodyText->text, "This level does not exist.");
  EXPECT_TRUE(services->calls.empty()) << "no prompt and no server call";
}

TEST_F(LevelEntryTest, StartPopupShowsTheLevelItsCollectGoalsAndItsScoreGoal) {
  StartGamePopup* start = OpenStart(230);  // file 230 mod 225 = 5
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->numLevel, 5);
  EXPECT_EQ(start->levelText->text, "Level 230");
  // The figure is the level's score1, not the 500 of its ReachScoreGoal, and the popup leaves the
  // same number on the root.
  EXPECT_EQ(start->scoreGoalAmountText->text, "123");
  EXPECT_EQ(root->scoreGoal, 123);
  EXPECT_EQ(start->lessLiveNum->text, "-2");
  EXPECT_EQ(start->playText->text, "PLAY");
  EXPECT_EQ(start->scoreGoalTitleText->text, "SCORE GOAL:");
  GameObject* group = start->goalGroup.get();
  ASSERT_EQ(group->childCount(), 2) << "the score goal gets no entry";
  std::vector<int32_t> amounts;
  for (GameObject* child : group->GetChildren()) {
    auto* entry = child->GetComponent<GoalUiElement>();
    ASSERT_NE(entry, nullptr);
    amounts.push_back(entry->targetAmount);
    EXPECT_EQ(entry->amountText->text, std::to_string(entry->targetAmount));
  }
  EXPECT_EQ(amounts, (std::vector<int32_t>{10, 4}));
}

TEST_F(LevelEntryTest, FirstArrivalOffersNothingLaterArrivalsOfferTheNextLevel) {
  // Five lives and a level with a file would be enough for an offer, so only isFirstIn can keep
  // the stack empty. The arrival also clears the flag.
  services->user->life = 5;
  services->user->passLevel = 5;
  root->isFirstIn = true;
  E().scenes().LoadScene("HomeScene");
  Frames(40);
  EXPECT_FALSE(root->isFirstIn);
  EXPECT_TRUE(HostPopups().empty());

  Arrive(true);
  ASSERT_EQ(HostPopups(), std::vector<std::string>{"StartGamePopup(Clone)"});
  ASSERT_NE(Top<StartGamePopup>(), nullptr);
  EXPECT_EQ(Top<StartGamePopup>()->levelText->text, "Level 5");

  // Without the level's file, the prompt instead of the alert popup.
  services->user->passLevel = 6;
  Arrive(true);
  EXPECT_TRUE(HostPopups().empty());
  // The whole list is compared, so the two arrivals before this one must have called nothing on
  // the server.
  EXPECT_EQ(services->calls, std::vector<std::string>{"ShowPrompt This level does not exist."});

  // passLevel is still 6, which has no file, and even so the lives popup comes up.
  services->user->life = 0;
  Arrive(true);
  EXPECT_EQ(HostPopups(), std::vector<std::string>{"BuyLivesPopup(Clone)"});
}

TEST_F(LevelEntryTest, PlayWithoutEnoughLivesOffersLivesElseStartsAndChangesScene) {
  StartGamePopup* start = OpenStart(5);
  ASSERT_NE(start, nullptr);
  // The handle tells whether the popup still exists without touching the object, which the raw
  // pointer could not do after a destroy.
  auto startHandle = engine::MakeHandle(start);

  services->user->life = 1;  // a play costs 2
  // Calling the handler directly skips the button's animation, so the request needs no wait of its
  // own.
  start->OnPlayButtonPressed();
  Frames(40);
  EXPECT_EQ(services->Count("StartGame"), 0);
  EXPECT_EQ(HostPopups(), (std::vector<std::string>{"StartGamePopup(Clone)", "BuyLivesPopup(Clone)"}));
  ASSERT_NE(Top<BuyLivesPopup>(), nullptr);
  // Closed and given its frames to disappear, so that the start popup is on top again for the next
  // press.
  Top<BuyLivesPopup>()->Close();
  Frames(40);

  // The server refuses: nothing moves.
  services->user->life = 2;
  services->startSucceeds = false;
  start->OnPlayButtonPressed();
  // Longer than the 1.3 s the successful start below is given, so a scene change would have shown
  // by now.
  E().Advance(1.5);
  EXPECT_EQ(services->Count("StartGame"), 1);
  EXPECT_EQ(E().scenes().activeSceneName(), "HomeScene");
  EXPECT_TRUE(startHandle.alive());

  // Play is an animated button: a double tap asks once, 0.1 s after the press.
  services->startSucceeds = true;
  Tap(start->playText->gameObject());
  // Count is a running total: the refused request made it 1, and the two taps together may raise
  // it only to 2, not 3.
  Tap(start->playText->gameObject());
  EXPECT_EQ(services->Count("StartGame"), 1);
  E().Advance(0.1);
  EXPECT_EQ(services->Count("StartGame"), 2);
  E().Advance(0.4);
  EXPECT_EQ(E().scenes().activeSceneName(), "HomeScene") << "covering the screen for half a second";
  E().Advance(0.8);
  EXPECT_EQ(E().scenes().activeSceneName(), kMatch3SceneName);
}

TEST_F(LevelEntryTest, BuyLivesPopupPulsesAndSwapsItselfForTheShop) {
  services->user->life = 0;
  services->user->passLevel = 5;
  Arrive(false);
  PressPlay();
  BuyLivesPopup* lives = Top<BuyLivesPopup>();
  ASSERT_NE(lives, nullptr);
  EXPECT_EQ(lives->tip->text, "Insufficient Power");
  EXPECT_EQ(lives->btnText->text, "Buy now");
  EXPECT_TRUE(lives->dark->activeSelf()) << "no opening panel is active, so the popup darkens itself";

  // The icon grows to 1.15 over 0.7 s and shrinks back over the next 0.7 s, again and again.
  GameObject* icon = lives->icon.get();
  // Both start outside the range of the pulse, so the first sample replaces them.
  float largest = 0, smallest = 2;
  // Two full pulses of 1.4 s each, sampled as the time advances.
  E().Advance(2.8, [&] {
    largest = std::max(largest, icon->transform.localScale.x);
    smallest = std::min(smallest, icon->transform.localScale.x);
    return false;
  });
  EXPECT_NEAR(largest, 1.15f, 0.01f);
  EXPECT_NEAR(smallest, 1.0f, 0.01f);

  // Buy while a shop is open does nothing.
  GameObject* openShop = GameObject::Create("ShopPopup(Clone)");
  // An object with nothing but the shop's name is enough for the popup to take the shop as open.
  lives->OnBuy();
  EXPECT_FALSE(lives->closed());
  // The object must be gone before the real tap, which it would block as well.
  engine::Destroy(openShop);
  Frames(1);

  GameObject* bar = GameObject::Find("UpBar");
  ASSERT_NE(bar, nullptr);
  Tap(lives->btnText->gameObject());
  EXPECT_TRUE(lives->closed());
  Frames(40);
  EXPECT_EQ(HostPopups(), std::vector<std::string>{"ShopPopup(Clone)"});
  // The order of the children decides what lies on top: the bar must be last and the shop just
  // before it.
  GameObject* safe = bar->parent();
  EXPECT_EQ(safe->GetChild(safe->childCount() - 1), bar) << "the bar stays above the shop";
  EXPECT_EQ(safe->GetChild(safe->childCount() - 2)->name, "ShopPopup(Clone)");
}

TEST_F(LevelEntryTest, AlertPopupShowsItsTextsAndEitherButtonClosesIt) {
  // Each round arrives anew, because the button of the round before has closed its popup.
  for (const char* button : {"OkBtn", "CloseBtn"}) {
    SCOPED_TRACE(button);
    services->user->life = 3;
    services->user->passLevel = 8;
    Arrive(false);
    PressPlay();
    AlertPopup* alert = Top<AlertPopup>();
    ASSERT_NE(alert, nullptr);
    alert->SetTitle("Oops");
    EXPECT_EQ(alert->titleText->text, "Oops");
    Tap(alert->gameObject()->FindChild(std::string("Window/") + button));
    EXPECT_TRUE(alert->closed());
    Frames(40);
    EXPECT_TRUE(HostPopups().empty());
  }
}

}  // namespace

// The match-3 scene with its real templates on small fixture levels: the set-up (level file,
// layout, ice, background, camera, props), taps through the real hit test with gravity
// afterwards, penalties, booster mode, the booster buttons and their purchase popup, hints,
// regeneration and the top-bar events. The server is a fake that answers at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeMatch3Services.h"
#include "Match3Fixture.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/EventCenter.h"
#include "match3/Block.h"
#include "match3/BuyBoostersPopup.h"
#include "match3/FileUtils.h"
#include "match3/GameScene.h"
#include "match3/Match3Registry.h"
#include "match3/Match3Services.h"
#include "ui/Animator.h"
#include "ui/Popup.h"
#include "ui/UiTemplates.h"

using namespace pq;
using engine::GameObject;

namespace {

Json LevelJson(const std::vector<std::string>& rows, const std::vector<std::string>& ice = {},
               const std::string& limitType = "Moves", int limit = 10, int penalty = 0, Json goals = Json::array()) {
  return pqtest::Match3LevelJson(rows, ice, limitType, limit, penalty, std::move(goals));
}

// A goal no fixture reaches, so that play goes on after every move.
const Json kFarScoreGoal = Json::array({{{"$type", "ReachScoreGoal"}, {"score", 1000000}}});

class Match3SceneTest : public pqtest::Match3SceneFixture {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    dir = pqtest::MakeLevelAssetsDir("pq-match3-scene-");
    E().resources().SetAssetsDir(dir);
    RegisterUiTemplates(E().resources());
    RegisterMatch3(E().resources(), E().scenes());
    services = std::make_shared<pqtest::FakeMatch3Services>();
    Match3Services::Install(services);
  }
  void TearDown() override {
    if (!expectErrors)
      for (const std::string& e : errors) ADD_FAILURE() << "logged: " << e;
    Match3Services::Install(nullptr);
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Writes the level file the player's level number selects, loads the scene and returns
  // in the frame play starts (the goals popup has shown the goals and closed).
  GameScene* Load(const Json& level, int passLevel = 3) {
    services->user->passLevel = passLevel;
    std::ofstream(dir / "Levels" / (std::to_string(passLevel % 225) + ".json")) << level.dump();
    return LoadMatch3Scene();
  }
  std::vector<std::string> Rows(const GameScene& scene) const {
    std::vector<std::string> out;
    for (int y = 0; y < scene.board->height(); ++y) {
      std::string row;
      for (int x = 0; x < scene.board->width(); ++x) {
        const BoardTile& t = scene.board->At(x, y);
        row += t.IsNone()                 ? ' '
               : t.IsBooster()            ? "HVDX"[static_cast<int>(t.boosterType)]
               : IsColorType(t.blockType) ? static_cast<char>('1' + static_cast<int>(t.blockType))
                                          : 'o';
      }
      out.push_back(row);
    }
    return out;
  }

  std::filesystem::path dir;
  std::shared_ptr<pqtest::FakeMatch3Services> services;
  bool expectErrors = false;
};

TEST_F(Match3SceneTest, SetUpLoadsTheLevelOfThePlayerAndLaysOutTheBoard) {
  GameScene* scene = Load(LevelJson({"123", "21."}, {".#.", "..."}), 226);
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->board, nullptr) << scene->loadError;
  EXPECT_EQ(scene->levelText->text, "LV.226");     // the label keeps the growing counter ...
  EXPECT_TRUE(FileUtils::FileExists("Levels/1"));  // ... the file is 226 mod 225
  EXPECT_EQ(scene->scoreText->text, "Score:");
  EXPECT_TRUE(scene->gameStarted);
  EXPECT_EQ(scene->gameUi->limitText->text, "10");

  const float step = scene->view.blockWidth + scene->view.horizontalSpacing;
  const float w = step * 2, h = (scene->view.blockHeight + scene->view.verticalSpacing) * 1;
  const float anchorY = scene->view.LevelAnchor().y;
  ASSERT_EQ(scene->view.tilePositions.size(), 6u);
  EXPECT_FLOAT_EQ(scene->view.tilePositions[0].x, -w / 2);
  EXPECT_FLOAT_EQ(scene->view.tilePositions[2].x, w / 2);
  EXPECT_FLOAT_EQ(scene->view.tilePositions[0].y, h / 2 + anchorY);
  EXPECT_FLOAT_EQ(scene->view.tilePositions[3].y, -h / 2 + anchorY);
  for (int i = 0; i < 6; ++i) {
    GameObject* tile = scene->view.tileEntities[i].get();
    ASSERT_NE(tile, nullptr) << i;  // the hole has a tile object too
    EXPECT_FLOAT_EQ(tile->transform.position().x, scene->view.tilePositions[i].x);
    EXPECT_EQ(tile->GetComponent<engine::SpriteRenderer>()->sortingOrder, 2 - i / 3);
  }
  EXPECT_TRUE(BoardView::IsEmptyBlock(scene->view.EntityAt(5)));
  // Ice over cell 1 only, drawn above the tiles.
  ASSERT_TRUE(scene->view.blockers[1].alive());
  EXPECT_EQ(scene->view.blockers[1]->GetComponent<engine::SpriteRenderer>()->sortingOrder, 10);
  for (int i : {0, 2, 3, 4, 5}) EXPECT_FALSE(scene->view.blockers[i].alive()) << i;
  // Background cells everywhere but the hole.
  GameObject* background = GameObject::Find("BackgroundTiles");
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->childCount(), 5);
  // Camera: the board's width times the zoom, in the screen's proportions.
  EXPECT_FLOAT_EQ(scene->view.camera->orthographicSize, w * 1.2f * (1920.0f / 1080.0f) * 0.5f);
  // The props were asked for and the buttons filled from them.
  EXPECT_EQ(services->Count("GetPropsNum"), 1);
}

TEST_F(Match3SceneTest, OneCellBoardSitsOnTheAnchor) {
  GameScene* scene = Load(LevelJson({"1"}));
  ASSERT_NE(scene->board, nullptr);
  EXPECT_FLOAT_EQ(scene->view.tilePositions[0].x, 0);
  EXPECT_FLOAT_EQ(scene->view.tilePositions[0].y, scene->view.LevelAnchor().y);
  EXPECT_FLOAT_EQ(scene->view.camera->orthographicSize, 0);
}

TEST_F(Match3SceneTest, MissingOrBrokenLevelLeavesTheSceneWithoutABoard) {
  expectErrors = true;
  services->user->passLevel = 5;
  E().scenes().LoadScene(kMatch3SceneName);
  Frames(3);
  GameScene* scene = GameScene::ins.get();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->board, nullptr);
  EXPECT_EQ(scene->loadError, "Levels/5: no such resource");
  EXPECT_FALSE(scene->gameStarted);
  EXPECT_EQ(services->Count("GetPropsNum"), 0);
  ASSERT_FALSE(errors.empty());
  engine::AutomationDriver::TapAt(E(), 540, 960);  // nothing to tap, nothing breaks
  Frames(2);

  Json broken = LevelJson({"12", "21"});
  broken["tiles"].erase(0);
  scene = Load(broken);
  EXPECT_EQ(scene->board, nullptr);
  EXPECT_NE(scene->loadError.find("tiles holds 3 cells"), std::string::npos) << scene->loadError;
}

TEST_F(Match3SceneTest, TapClearsTheGroupAtOnceAndGravitySettlesItLater) {
  // Its only goal is out of reach: every end check lets play go on.
  GameScene* scene = Load(LevelJson({"123", "113", "232"}, {}, "Moves", 10, 0, kFarScoreGoal));
  ASSERT_NE(scene->board, nullptr);
  TapCell(0, 1);
  // At once: the three 1s are gone, scored and counted as a move.
  EXPECT_EQ(Rows(*scene), (std::vector<std::string>{" 23", "  3", "232"}));
  for (int i : {0, 3, 4}) EXPECT_FALSE(scene->view.tileEntities[i].alive()) << i;
  EXPECT_EQ(scene->gameState.score, 30);
  EXPECT_EQ(scene->gameUi->scoreText->text, "30");
  EXPECT_EQ(scene->flow.currentLimit, 9);
  EXPECT_EQ(scene->gameUi->limitText->text, "9");
  // During the pause before gravity the empty cells take no tap.
  TapCell(0, 0);
  EXPECT_EQ(scene->gameState.score, 30);
  EXPECT_EQ(scene->flow.currentLimit, 9);
  // 0.1 s later the tiles fall and refill; 0.5 s after that the level flow checks the end.
  Advance(0.75);
  for (const auto& row : Rows(*scene)) EXPECT_EQ(row.find(' '), std::string::npos) << row;
  EXPECT_FALSE(scene->flow.gameFinished);
  for (int i = 0; i < 9; ++i) {
    GameObject* tile = scene->view.tileEntities[i].get();
    ASSERT_NE(tile, nullptr);
    EXPECT_FLOAT_EQ(tile->transform.position().y, scene->view.tilePositions[i].y) << i;  // the falls have ended
  }
}

TEST_F(Match3SceneTest, CollectablesReachingTheBottomLeaveAndGravityRunsAgain) {
  // The goal is the collectable: it leaves before the end check, which wins the level.
  Json goal = Json::array({{{"$type", "CollectBlockGoal"}, {"blockType", "Collectable"}, {"amount", 1}}});
  GameScene* scene = Load(LevelJson({"c23", "121", "132"}, {}, "Moves", 10, 0, goal));
  TapCell(0, 1);
  Advance(0.65);  // gravity has brought the collectable to the bottom row
  Advance(0.7);   // it has left, and the board settled again
  EXPECT_EQ(scene->gameState.collectedBlocks.At(BlockType::Collectable), 1);
  EXPECT_EQ(scene->gameState.score, 20);  // leaving scores nothing
  EXPECT_TRUE(scene->flow.gameFinished);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(scene->board->At(i).IsBlock(BlockType::Collectable)) << i;
}

TEST_F(Match3SceneTest, PenaltyForALoneBlock) {
  struct Case {
    std::string limitType;
    int limit, penalty;
    int after;  // the limit once the penalty has been taken
  };
  const Case cases[] = {{"Moves", 10, 3, 7},
                        {"Moves", 2, 3, 0},    // runs out without ending the level
                        {"Moves", 10, 0, 10},  // no penalty
                        {"Time", 30, 5, 24}};  // 29 at once, then exactly 5 seconds
  for (const Case& c : cases) {
    GameScene* scene = Load(LevelJson({"123", "231", "312"}, {}, c.limitType, c.limit, c.penalty, kFarScoreGoal));
    ASSERT_NE(scene->board, nullptr);
    auto before = Rows(*scene);
    TapCell(1, 1);
    Advance(0.6);
    EXPECT_EQ(scene->flow.currentLimit, c.after) << c.limitType << " " << c.limit << " " << c.penalty;
    EXPECT_EQ(Rows(*scene), before);
    EXPECT_FALSE(scene->flow.gameFinished);
    EXPECT_EQ(scene->view.EntityAt(4)->GetComponent<Animator>()->currentState, "NoMatches");
  }
}

TEST_F(Match3SceneTest, TimedLevelCountsDownAndAsksForTheEndAtZero) {
  GameScene* scene = Load(LevelJson({"123", "231"}, {}, "Time", 3, 0, kFarScoreGoal));
  EXPECT_EQ(scene->flow.currentLimit, 2);
  EXPECT_EQ(scene->gameUi->limitText->text, "00:02");
  EXPECT_EQ(scene->gameUi->limitTitleText->text, "Time");
  Advance(2.1);
  EXPECT_EQ(scene->flow.currentLimit, 0);
  EXPECT_EQ(scene->gameUi->limitText->text, "00:00");
  EXPECT_FALSE(scene->flow.gameFinished);
  Advance(1.0);  // the tick after the last second ends the level, even without a move
  EXPECT_TRUE(scene->flow.gameFinished);
  EXPECT_EQ(scene->director.countdownRoutine, 0u);
}

TEST_F(Match3SceneTest, BoosterModePlacesAPurchasedBoosterOnAPlainCell) {
  services->user->allProp.props = {{10003, 2}};
  GameScene* scene = Load(LevelJson({"123", "H31", "312"}, {"#..", "...", "..."}));
  ASSERT_NE(scene->board, nullptr);
  scene->OnBooster3ButtonPressed();
  ASSERT_TRUE(scene->boosterBar.boosterMode);
  // An iced cell or a booster: nothing, and the mode stays.
  TapCell(0, 0);
  TapCell(0, 1);
  EXPECT_TRUE(scene->boosterBar.boosterMode);
  EXPECT_EQ(services->Count("GetUseProp 10003"), 0);
  // No hint while a booster waits.
  Advance(6);
  EXPECT_FALSE(scene->view.suggestedMatch);
  // Beside the board: the mode ends without using the booster.
  engine::AutomationDriver::TapAt(E(), 540, 40);
  EXPECT_FALSE(scene->boosterBar.boosterMode);
  EXPECT_EQ(services->Count("GetUseProp 10003"), 0);
  // On a plain cell: the booster is there at once, reported to the server, no move counted.
  scene->OnBooster3ButtonPressed();
  services->useReply = 1;
  TapCell(2, 2);
  EXPECT_FALSE(scene->boosterBar.boosterMode);
  EXPECT_TRUE(scene->board->At(2, 2).IsBooster(BoosterType::Dynamite));
  EXPECT_NE(scene->view.EntityAt(8), nullptr);
  EXPECT_TRUE(BoardView::IsBoosterBlock(scene->view.EntityAt(8)));
  EXPECT_EQ(services->Count("GetUseProp 10003"), 1);
  EXPECT_EQ(scene->boosterBar.buttons[2]->amountText->text, "1");
  EXPECT_EQ(scene->flow.currentLimit, 10);
  EXPECT_EQ(scene->gameState.score, 0);
  // Fired later like any booster: its 3 x 3 square around the corner cell.
  TapCell(2, 2);
  EXPECT_EQ(Rows(*scene), (std::vector<std::string>{"123", "H  ", "3  "}));
  EXPECT_EQ(scene->flow.currentLimit, 9);
}

TEST_F(Match3SceneTest, BoosterButtonsShowThePlayersProps) {
  services->user->allProp.props = {{10001, 3}, {10004, 0}};
  GameScene* scene = Load(LevelJson({"12", "21"}));
  BuyBoosterButton* one = scene->boosterBar.buttons[0].get();
  EXPECT_TRUE(one->amountGroup->activeSelf());
  EXPECT_FALSE(one->moreGroup->activeSelf());
  EXPECT_EQ(one->amountText->text, "3");
  EXPECT_FALSE(scene->boosterBar.buttons[1]->gameObject()->activeSelf());  // the level does not offer it
  BuyBoosterButton* four = scene->boosterBar.buttons[3].get();
  EXPECT_TRUE(four->gameObject()->activeSelf());
  EXPECT_FALSE(four->amountGroup->activeSelf());
  EXPECT_TRUE(four->moreGroup->activeSelf());
}

TEST_F(Match3SceneTest, ButtonWithoutStockSellsTheBoosterForDiamonds) {
  services->user->diamondNum = 50;
  services->user->propPrice = 20;
  GameScene* scene = Load(LevelJson({"113", "231"}));
  scene->OnBooster3ButtonPressed();
  Frames(4);
  EXPECT_FALSE(scene->boosterBar.boosterMode);
  GameObject* popupObject = GameObject::Find("BuyBoostersPopup(Clone)");
  ASSERT_NE(popupObject, nullptr);
  auto* popup = popupObject->GetComponent<BuyBoostersPopup>();
  EXPECT_EQ(popup->boosterNameText->text, "Dynamite");
  EXPECT_EQ(popup->diamondNum->text, "50");
  EXPECT_EQ(popup->boosterCostText->text, "20");
  // A tap on a group behind the popup does nothing.
  TapCell(0, 0);
  EXPECT_EQ(scene->flow.currentLimit, 10);
  EXPECT_FALSE(scene->board->At(0).IsNone());

  popup->buyBtn->onClick().Invoke();
  Frames(4);
  EXPECT_EQ(services->Count("GetBuyProp 10003 4"), 1);
  EXPECT_EQ(services->Count("GetPropsNum"), 2);  // a prop new to the list: the list is reloaded
  EXPECT_EQ(services->tips, (std::vector<int32_t>{10004}));
  EXPECT_EQ(GameObject::Find("LoadingPopup(Clone)"), nullptr);
  EXPECT_EQ(scene->boosterBar.buttons[2]->amountText->text, "1");
  Advance(0.6);
  EXPECT_EQ(popup->diamondNum->text, "30");  // counted down from 50
}

TEST_F(Match3SceneTest, TooFewDiamondsOpenTheShopWithTheTopBar) {
  E().resources().RegisterTemplate("Popups/ShopPopup", [](GameObject* parent) {
    GameObject* root = engine::ui::CreateUiObject("ShopPopup", parent);
    root->AddComponent<Popup>();
    return root;
  });
  services->user->diamondNum = 5;
  services->user->propPrice = 20;
  GameScene* scene = Load(LevelJson({"123", "231"}));
  EXPECT_FALSE(scene->upBar->activeSelf());  // hidden during play
  scene->OnBooster1ButtonPressed();
  Frames(4);
  GameObject::Find("BuyBoostersPopup(Clone)")->GetComponent<BuyBoostersPopup>()->buyBtn->onClick().Invoke();
  Frames(8);
  EXPECT_EQ(services->Count("GetBuyProp 10001 4"), 0);
  EXPECT_NE(GameObject::Find("ShopPopup(Clone)"), nullptr);
  EXPECT_EQ(services->tips, (std::vector<int32_t>{1093}));
  EXPECT_TRUE(scene->upBar->activeSelf());
  EventCenter::GetInstance().EventTrigger("HideGameSceneUpBar");
  EXPECT_FALSE(scene->upBar->activeSelf());
}

TEST_F(Match3SceneTest, IdlePlayerGetsAHintThatTheNextTapResets) {
  GameScene* scene = Load(LevelJson({"124", "113", "232"}));
  Advance(4.8);
  EXPECT_FALSE(scene->view.suggestedMatch);
  Advance(0.3);
  ASSERT_TRUE(scene->view.suggestedMatch);
  ASSERT_EQ(scene->view.suggestedMatchBlocks.size(), 3u);  // the board's only group
  for (const auto& h : scene->view.suggestedMatchBlocks)
    EXPECT_EQ(h->GetComponent<Animator>()->currentState, "SuggestedMatch");
  auto hinted = scene->view.suggestedMatchBlocks;
  TapCell(2, 2);  // a lone block (no penalty on this level), but a tap all the same
  EXPECT_FALSE(scene->view.suggestedMatch);
  for (const auto& h : hinted) EXPECT_EQ(h->GetComponent<Animator>()->currentState, "Reset");
}

TEST_F(Match3SceneTest, BoardWithoutMovesIsRegenerated) {
  GameScene* scene = Load(LevelJson({"123", "231", "3s2"}));
  std::vector<int32_t> ids;
  for (const auto& t : scene->board->tiles) ids.push_back(t.id);
  Advance(5.1);  // the hint finds nothing ...
  EXPECT_FALSE(scene->view.suggestedMatch);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(scene->board->At(i).id, ids[i]);
  Advance(2.0);  // ... and two seconds later the colour blocks are new
  for (int i = 0; i < 9; ++i) {
    bool stone = i == 7;
    EXPECT_EQ(scene->board->At(i).id == ids[i], stone) << i;
    ASSERT_NE(scene->view.tileEntities[i].get(), nullptr);
    EXPECT_FLOAT_EQ(scene->view.tileEntities[i]->transform.position().x, scene->view.tilePositions[i].x);
  }
}

TEST_F(Match3SceneTest, TopBarEventsShowAndHideTheBarWhileItExists) {
  GameScene* scene = Load(LevelJson({"12", "21"}));
  GameObject* bar = scene->upBar.get();
  EventCenter::GetInstance().EventTrigger("ShowGameSceneUpBar");
  EXPECT_TRUE(bar->activeSelf());
  EXPECT_EQ(bar->GetSiblingIndex(), bar->parent()->childCount() - 1);
  EventCenter::GetInstance().EventTrigger("HideGameSceneUpBar");
  EXPECT_FALSE(bar->activeSelf());
  E().scenes().Register("Empty", [] {});
  E().scenes().LoadScene("Empty");
  Frames(2);
  EventCenter::GetInstance().EventTrigger("ShowGameSceneUpBar");  // the bar is gone: nothing happens
  EventCenter::GetInstance().EventTrigger("HideGameSceneUpBar");
  EXPECT_FALSE(GameScene::ins.alive());
}

}  // namespace

// The life of a level in the match-3 scene with its real templates and the result popups:
// the goals popup starting play, the goal row and progress bar, the end after a clearing
// move (win, out of moves, play goes on), stars and records, the reward popup counting up,
// the countdown of a timed level, the end-of-level booster award, continuing after a paid
// offer, the lose path and the settings button. The server is a fake that answers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeMatch3Services.h"
#include "Match3Fixture.h"
#include "core/UserManager.h"
#include "engine/Audio.h"
#include "engine/AutomationDriver.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/EventCenter.h"
#include "match3/ExitGamePopup.h"
#include "match3/GameScene.h"
#include "match3/GoalUi.h"
#include "match3/GoalUiElement.h"
#include "match3/InGameSettingsPopup.h"
#include "match3/LevelGoalsPopup.h"
#include "match3/LosePopup.h"
#include "match3/Match3Registry.h"
#include "match3/Match3Services.h"
#include "match3/NoMovesOrTimePopup.h"
#include "match3/ProgressBar.h"
#include "match3/RegenLevelPopup.h"
#include "match3/ResultPopupTemplates.h"
#include "match3/WinPopup.h"
#include "scenes/SoundLayer.h"
#include "scenes/SoundManager.h"
#include "ui/Popup.h"
#include "ui/UiTemplates.h"

using namespace pq;
using engine::GameObject;

namespace {

// Level rows as Match3LevelJson reads them; goals are written as JSON entries.
Json Collect(const std::string& block, int amount) {
  return {{"$type", "CollectBlockGoal"}, {"blockType", block}, {"amount", amount}};
}
Json ScoreGoal(int score) { return {{"$type", "ReachScoreGoal"}, {"score", score}}; }

Json LevelJson(const std::vector<std::string>& rows, Json goals, const std::string& limitType = "Moves",
               int limit = 10) {
  return pqtest::Match3LevelJson(rows, {}, limitType, limit, 0, std::move(goals));
}

// Three 1s on the left: a tap on (0, 1) clears them for 30 points.
const std::vector<std::string> kBoard = {"123", "113", "232"};

class Match3FlowTest : public pqtest::Match3SceneFixture {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    engine::PlayerPrefs::DeleteAll();
    dir = pqtest::MakeLevelAssetsDir("pq-match3-flow-");
    std::filesystem::create_directory_symlink(std::filesystem::path(PQ_ASSETS_DIR) / "art", dir / "art");
    E().resources().SetAssetsDir(dir);
    RegisterUiTemplates(E().resources());
    RegisterMatch3(E().resources(), E().scenes());
    RegisterResultPopupTemplates(E().resources());
    services = std::make_shared<pqtest::FakeMatch3Services>();
    services->user->passLevel = 3;
    Match3Services::Install(services);
  }
  void TearDown() override {
    for (const std::string& e : errors) ADD_FAILURE() << "logged: " << e;
    Match3Services::Install(nullptr);
    EventCenter::GetInstance().Clear();
    engine::PlayerPrefs::DeleteAll();
    EngineTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Loads the scene on `level` and returns once the goals popup has closed and play began.
  GameScene* Load(const Json& level) {
    std::ofstream(dir / "Levels" / "3.json") << level.dump();
    return LoadMatch3Scene();
  }
  template <class T>
  T* Open(const std::string& name) {
    GameObject* go = GameObject::Find(name + "(Clone)");
    return go ? go->GetComponent<T>() : nullptr;
  }
  // How often the headless audio was asked to play `clip` so far.
  static int Plays(const std::string& clip) {
    const engine::HeadlessAudio* audio = engine::Audio::headless();
    if (!audio) return -1;
    return static_cast<int>(std::count_if(audio->played().begin(), audio->played().end(),
                                          [&clip](const engine::HeadlessAudio::Played& p) { return p.clip == clip; }));
  }
  static std::vector<GoalUiElement*> Entries(GameObject* group) {
    std::vector<GoalUiElement*> out;
    for (GameObject* child : group->GetChildren())
      if (auto* e = child->GetComponent<GoalUiElement>()) out.push_back(e);
    return out;
  }

  std::filesystem::path dir;
  std::shared_ptr<pqtest::FakeMatch3Services> services;
};

TEST_F(Match3FlowTest, GoalsPopupShowsTheGoalsThenStartsPlayWithTheGoalRow) {
  engine::PlayerPrefs::SetInt("avatar_selected", 1);
  std::ofstream(dir / "Levels" / "3.json")
      << LevelJson(kBoard, {ScoreGoal(500),
                            Collect("Block2", 5),
                            {{"$type", "CollectBlockerGoal"}, {"blockerType", "Ice"}, {"amount", 2}}})
             .dump();
  E().scenes().LoadScene(kMatch3SceneName);
  Frames(4);
  GameScene* scene = GameScene::ins.get();
  auto* popup = Open<LevelGoalsPopup>("LevelGoalsPopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->goalHeadLine->text, "Your Goal");
  EXPECT_EQ(popup->avatarImage->sprite, popup->boyAvatarSprite);
  EXPECT_EQ(Entries(popup->goalGroup.get()).size(), 2u);  // the score goal gets no entry ...
  EXPECT_FALSE(popup->goalHeadline->activeSelf());        // ... but its own headline
  EXPECT_TRUE(popup->scoreGoalHeadline->activeSelf());
  EXPECT_EQ(popup->scoreGoalAmountText->text, "500");

  // The panel under the popup is filled before the popup opens over it.
  EXPECT_EQ(scene->gameUi->limitText->text, "10");
  EXPECT_EQ(Entries(scene->GoalRow()).size(), 2u);
  Advance(2.2);
  EXPECT_FALSE(scene->gameStarted);
  Advance(0.3);
  EXPECT_TRUE(scene->gameStarted);
  EXPECT_EQ(scene->gameUi->limitText->text, "10");
  EXPECT_EQ(scene->gameUi->limitTitleText->text, "Moves");
  std::vector<GoalUiElement*> row = Entries(scene->GoalRow());
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0]->image->sprite, E().resources().LoadSprite("Game/Block2"));
  EXPECT_NE(row[0]->image->sprite, nullptr);
  EXPECT_EQ(row[0]->amountText->text, "5");
  EXPECT_EQ(row[1]->image->sprite, E().resources().LoadSprite("Game/Ice"));
  EXPECT_EQ(row[1]->amountText->text, "2");
  EXPECT_FALSE(row[0]->tickImage->gameObject()->activeSelf());
  EXPECT_FALSE(row[0]->crossImage->gameObject()->activeSelf());
  Advance(0.6);
  EXPECT_EQ(Open<LevelGoalsPopup>("LevelGoalsPopup"), nullptr);
}

// What a clearing move leads to: the last move that completes the goals wins, a level
// without goals is won by its first clearing move, the last move without the goals ends
// in the continuation offer, and otherwise play goes on.
TEST_F(Match3FlowTest, EndAfterAClearingMove) {
  enum class End { Win, OutOfMoves, None };
  struct Case {
    const char* name;
    Json goals;
    int limit;
    End end;
    const char* amountShown;  // the goal entry after the move ("" when ticked or none)
  };
  const Case cases[] = {
      {"last move completes the goal", Json::array({Collect("Block1", 3)}), 1, End::Win, ""},
      {"no goals", Json::array(), 10, End::Win, nullptr},
      {"last move, goal missed", Json::array({Collect("Block1", 4)}), 1, End::OutOfMoves, "1"},
      {"moves left, goal missed", Json::array({Collect("Block1", 5)}), 10, End::None, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services->user->passLevel = 3;
    GameScene* scene = Load(LevelJson(kBoard, c.goals, "Moves", c.limit));
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->gameStarted);
    services->calls.clear();  // from here on, only what the move leads to
    TapCell(0, 1);
    EXPECT_EQ(scene->flow.currentLimit, c.limit - 1);
    std::vector<GoalUiElement*> row = Entries(scene->GoalRow());
    if (c.amountShown) {
      ASSERT_EQ(row.size(), 1u);
      const bool ticked = std::string(c.amountShown).empty();
      EXPECT_EQ(row[0]->isCompleted(), ticked);
      EXPECT_EQ(row[0]->tickImage->gameObject()->activeSelf(), ticked);
      EXPECT_EQ(row[0]->amountText->gameObject()->activeSelf(), !ticked);
      if (!ticked) {
        EXPECT_EQ(row[0]->amountText->text, c.amountShown);
      }
    }
    Advance(0.65);  // gravity has settled and the level flow has decided
    EXPECT_EQ(scene->flow.gameFinished, c.end != End::None);
    Advance(0.85);  // the popup follows 0.75 s later
    EXPECT_EQ(Open<WinPopup>("WinPopup") != nullptr, c.end == End::Win);
    EXPECT_EQ(Open<NoMovesOrTimePopup>("NoMovesOrTimePopup") != nullptr, c.end == End::OutOfMoves);
    EXPECT_EQ(services->Count("GetRewardByStar"), c.end == End::Win ? 1 : 0);
    EXPECT_EQ(services->Count("GetCheckIncreaseSteps"), c.end == End::OutOfMoves ? 1 : 0);
    EXPECT_EQ(GameObject::Find("LoadingPopup(Clone)"), nullptr);
    // Nothing more happens by itself: a finished level is not decided twice.
    Advance(2);
    EXPECT_EQ(static_cast<int>(services->calls.size()), c.end == End::None ? 0 : 1);
  }
}

// Stars against the thresholds 100 / 200 / 300, and the best kept in the preferences.
TEST_F(Match3FlowTest, StarsAndTheBestStarsAndScoreKept) {
  struct Case {
    int score, keptStars, keptScore;
    int stars, storedStars, storedScore;
  };
  const Case cases[] = {
      {99, 0, 0, 0, 0, 99},     {100, 0, 0, 1, 1, 100}, {199, 0, 0, 1, 1, 199},
      {200, 0, 0, 2, 2, 200},   {300, 0, 0, 3, 3, 300}, {150, 2, 250, 1, 2, 250},  // a worse play keeps the best
      {250, 3, 100, 2, 3, 250}, {320, 1, 0, 3, 3, 320},
  };
  GameScene* scene = Load(LevelJson(kBoard, Json::array({ScoreGoal(1000000)})));
  ASSERT_NE(scene, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " kept " + std::to_string(c.keptStars));
    engine::PlayerPrefs::DeleteAll();
    if (c.keptStars) engine::PlayerPrefs::SetInt("level_stars_7", c.keptStars);
    if (c.keptScore) engine::PlayerPrefs::SetInt("level_score_7", c.keptScore);
    services->calls.clear();
    services->user->passLevel = 3;
    scene->gameState.score = c.score;
    scene->OpenWinPopup();
    Frames(8);
    EXPECT_EQ(services->calls, std::vector<std::string>{"GetRewardByStar 3 " + std::to_string(c.stars)});
    EXPECT_EQ(engine::PlayerPrefs::GetInt("level_stars_7", -1), c.storedStars ? c.storedStars : -1);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("level_score_7", 0), c.storedScore);
    WinPopup* popup = Open<WinPopup>("WinPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->scoreText->text, std::to_string(c.score));
    popup->Close();
    Frames(40);
  }
}

TEST_F(Match3FlowTest, WinPopupCountsTheRewardUpAndShowsLevelScoreAndGoals) {
  services->reward = {120, 8};
  GameScene* scene = Load(LevelJson(kBoard, Json::array({Collect("Block1", 3), Collect("Block3", 9)}), "Moves", 5));
  TapCell(0, 1);
  scene->gameState.score = 210;  // two stars
  scene->OpenWinPopup();
  Frames(8);
  EXPECT_EQ(services->calls, (std::vector<std::string>{"GetPropsNum", "GetRewardByStar 3 2"}));  // loading, the win
  WinPopup* popup = Open<WinPopup>("WinPopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GameObject::Find("LoadingPopup(Clone)"), nullptr);
  EXPECT_EQ(popup->levelText->text, "Level 3");  // the counter the report moved on, less one
  EXPECT_EQ(popup->scoreText->text, "210");
  // The goal row copied with each entry's tick.
  std::vector<GoalUiElement*> copies = Entries(popup->goalGroup.get());
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(copies[0]->isCompleted());
  EXPECT_TRUE(copies[0]->tickImage->gameObject()->activeSelf());
  EXPECT_FALSE(copies[1]->isCompleted());
  EXPECT_TRUE(copies[1]->crossImage->gameObject()->activeSelf());
  EXPECT_EQ(copies[1]->amountText->text, "9");
  EXPECT_EQ(copies[1]->image->sprite, E().resources().LoadSprite("Game/Block3"));
  // "+N" counting up over half a second.
  Advance(0.25);
  const int gold = std::stoi(popup->addGold->text.substr(1));
  EXPECT_EQ(popup->addGold->text[0], '+');
  EXPECT_GT(gold, 0);
  EXPECT_LT(gold, 120);
  Advance(0.3);
  EXPECT_EQ(popup->addGold->text, "+120");
  EXPECT_EQ(popup->addDiamond->text, "+8");
}

// A failed reward report or extra-steps check: the loading popup goes and the finished
// board stays as it is.
TEST_F(Match3FlowTest, ServerFailureAtTheEndLeavesTheFinishedBoard) {
  services->levelEndFails = true;
  for (int limit : {10, 1}) {  // won (no goals) / out of moves
    SCOPED_TRACE(limit);
    GameScene* scene =
        Load(LevelJson(kBoard, limit == 10 ? Json::array() : Json::array({Collect("Block2", 9)}), "Moves", limit));
    services->calls.clear();  // from here on, only what the move leads to
    TapCell(0, 1);
    Advance(1.5);
    EXPECT_EQ(services->calls.size(), 1u);
    EXPECT_EQ(GameObject::Find("LoadingPopup(Clone)"), nullptr);
    EXPECT_EQ(Open<WinPopup>("WinPopup"), nullptr);
    EXPECT_EQ(Open<NoMovesOrTimePopup>("NoMovesOrTimePopup"), nullptr);
    EXPECT_TRUE(scene->flow.gameFinished);
  }
}

// A lost connection at the end: the loading popup goes at once, and the facade's retry still
// brings the win popup or the continuation offer.
TEST_F(Match3FlowTest, RetryAfterALostConnectionAtTheEndStillShowsTheResult) {
  for (int limit : {10, 1}) {  // won (no goals) / out of moves
    SCOPED_TRACE(limit);
    services->user->passLevel = 3;  // a win moves it on
    services->levelEndNetworkFailures = 1;
    services->retryLevelEnd = nullptr;
    GameScene* scene =
        Load(LevelJson(kBoard, limit == 10 ? Json::array() : Json::array({Collect("Block2", 9)}), "Moves", limit));
    services->calls.clear();  // from here on, only what the move leads to
    TapCell(0, 1);
    Advance(1.5);
    ASSERT_EQ(services->calls.size(), 1u);
    EXPECT_EQ(GameObject::Find("LoadingPopup(Clone)"), nullptr);
    EXPECT_EQ(Open<WinPopup>("WinPopup"), nullptr);
    EXPECT_EQ(Open<NoMovesOrTimePopup>("NoMovesOrTimePopup"), nullptr);
    ASSERT_TRUE(services->retryLevelEnd);

    services->retryLevelEnd();
    Frames(8);
    EXPECT_EQ(services->calls.size(), 2u);
    EXPECT_EQ(services->calls.front(), services->calls.back());  // the same call again
    EXPECT_EQ(Open<WinPopup>("WinPopup") != nullptr, limit == 10);
    EXPECT_EQ(Open<NoMovesOrTimePopup>("NoMovesOrTimePopup") != nullptr, limit == 1);
    EXPECT_TRUE(scene->flow.gameFinished);
  }
}

TEST_F(Match3FlowTest, TimedLevelCountsDownAtOnceAndEndsAtZeroWithoutAMove) {
  GameScene* scene = Load(LevelJson(kBoard, Json::array({ScoreGoal(1000000)}), "Time", 3));
  EXPECT_EQ(scene->gameUi->limitTitleText->text, "Time");
  EXPECT_EQ(scene->flow.currentLimit, 2);  // the first second is taken as play starts
  EXPECT_EQ(scene->gameUi->limitText->text, "00:02");
  Advance(2.05);
  EXPECT_EQ(scene->gameUi->limitText->text, "00:00");
  EXPECT_FALSE(scene->flow.gameFinished);
  Advance(1.0);
  EXPECT_TRUE(scene->flow.gameFinished);
  EXPECT_EQ(scene->director.countdownRoutine, 0u);
  Advance(0.8);
  auto* offer = Open<NoMovesOrTimePopup>("NoMovesOrTimePopup");
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->gameScene.get(), scene);
  EXPECT_EQ(services->Count("GetCheckIncreaseSteps"), 1);

  // A continuation: 15 seconds, shown and counted down again at once.
  offer->Close();
  scene->Continue();
  EXPECT_FALSE(scene->flow.gameFinished);
  EXPECT_EQ(scene->flow.currentLimit, 14);
  EXPECT_EQ(scene->gameUi->limitText->text, "00:14");
  Advance(1.05);
  EXPECT_EQ(scene->gameUi->limitText->text, "00:13");
}

TEST_F(Match3FlowTest, ContinueSetsTheMovesAndPlayGoesOn) {
  GameScene* scene = Load(LevelJson(kBoard, Json::array({Collect("Block2", 50)}), "Moves", 1));
  TapCell(0, 1);
  Advance(1.5);
  ASSERT_NE(Open<NoMovesOrTimePopup>("NoMovesOrTimePopup"), nullptr);
  Open<NoMovesOrTimePopup>("NoMovesOrTimePopup")->Close();
  scene->flow.currentLimit = 2;  // set, not added: whatever was left
  scene->Continue();
  EXPECT_EQ(scene->flow.currentLimit, 5);
  EXPECT_EQ(scene->gameUi->limitText->text, "5");
  EXPECT_FALSE(scene->flow.gameFinished);
  Frames(40);  // the offer has gone
  // Moves count again.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3 && scene->flow.currentLimit == 5; ++x) TapCell(x, y);
  EXPECT_EQ(scene->flow.currentLimit, 4);
}

TEST_F(Match3FlowTest, DeclinedOfferShowsTheLosePopupAndItsButtons) {
  E().scenes().Register("HomeScene", [] {});
  E().resources().RegisterTemplate("Popups/BuyLivesPopup", [](GameObject* parent) {
    GameObject* root = engine::ui::CreateUiObject("BuyLivesPopup", parent);
    root->AddComponent<Popup>();
    return root;
  });
  BuildSoundLayer();
  engine::PlayerPrefs::SetInt("sound_enabled", 1);
  GameScene* scene = Load(LevelJson(kBoard, Json::array({Collect("Block1", 3), Collect("Block2", 40)}), "Moves", 1));
  TapCell(0, 1);
  Advance(1.5);
  auto* offer = Open<NoMovesOrTimePopup>("NoMovesOrTimePopup");
  ASSERT_NE(offer, nullptr);
  offer->OnClose();
  Frames(5);
  auto* lose = Open<LosePopup>("LosePopup");
  ASSERT_NE(lose, nullptr);
  EXPECT_EQ(Plays("LevelLost"), 1) << "the lose popup opens with its sound";
  EXPECT_EQ(Plays("LevelWon"), 0);
  EXPECT_EQ(lose->yourScoreText->text, "Your Score:");
  EXPECT_EQ(lose->scoreText->text, "30");
  EXPECT_EQ(lose->levelText->text, "Level 3");  // no win: the counter still names the level played
  std::vector<GoalUiElement*> copies = Entries(lose->goalGroup.get());
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(copies[0]->isCompleted());
  EXPECT_TRUE(copies[1]->crossImage->gameObject()->activeSelf());
  EXPECT_EQ(services->Count("GetRewardByStar"), 0);

  // Replay without lives: the lives shop; with a life: the level again.
  engine::PlayerPrefs::SetInt("num_lives", 0);
  lose->OnReplayButtonPressed();
  Frames(5);
  EXPECT_NE(GameObject::Find("BuyLivesPopup(Clone)"), nullptr);
  EXPECT_FALSE(lose->closed());
  Open<Popup>("BuyLivesPopup")->Close();
  engine::PlayerPrefs::SetInt("num_lives", 4);
  lose->OnReplayButtonPressed();
  EXPECT_TRUE(lose->closed());
  EXPECT_EQ(scene->gameState.score, 0);
  EXPECT_FALSE(scene->flow.gameFinished);
  Advance(2.6);  // the goals popup again, then play
  EXPECT_TRUE(scene->gameStarted);
  EXPECT_EQ(scene->flow.currentLimit, 1);
  std::vector<GoalUiElement*> row = Entries(scene->GoalRow());  // a fresh goal row
  ASSERT_EQ(row.size(), 2u);
  EXPECT_FALSE(row[0]->isCompleted());
  EXPECT_EQ(row[0]->amountText->text, "3");

  // Exit: the home scene after a one-second fade.
  scene->OpenLosePopup();
  Frames(5);
  Open<LosePopup>("LosePopup")->OnExitButtonPressed();
  Advance(0.4);
  EXPECT_EQ(E().scenes().activeSceneName(), kMatch3SceneName);
  Advance(0.3);
  EXPECT_EQ(E().scenes().activeSceneName(), "HomeScene");
}

// Three moves left on a level that awards them: three boosters 0.25 s apart while the
// counter runs down, then the boosters fire one after the other 0.5 s apart, then the win.
TEST_F(Match3FlowTest, RemainingMovesBecomeBoostersThatFireBeforeTheWin) {
  Json level = LevelJson({"1233", "1132", "2323", "3232"}, Json::array({Collect("Block1", 3)}), "Moves", 4);
  level["awardBoostersWithRemainingMoves"] = true;
  level["awardedBoosterType"] = "Dynamite";
  GameScene* scene = Load(level);
  TapCell(0, 1);
  ASSERT_EQ(scene->flow.currentLimit, 3);

  auto boosters = [&] {
    int n = 0;
    for (int i = 0; i < scene->board->size(); ++i) n += scene->board->At(i).IsBooster() ? 1 : 0;
    return n;
  };
  struct Change {
    double at;
    int boosters;
    std::string limit;
  };
  std::vector<Change> changes;
  double t = 0;
  double awardShown = -1, awardClosed = -1;  // the announcement popup
  int last = 0;
  while (t < 8 && !Open<WinPopup>("WinPopup")) {
    Frames(1);
    t += E().fixedStep();
    if (auto* award = Open<Popup>("BoosterAwardPopup")) {
      if (awardShown < 0) awardShown = t;
      if (award->closed() && awardClosed < 0) awardClosed = t;
    }
    if (boosters() != last) {
      last = boosters();
      changes.push_back({t, last, scene->gameUi->limitText->text});
    }
  }
  EXPECT_NEAR(awardShown, 0.6 + 1, 0.1);  // a second after the end check
  EXPECT_NEAR(awardClosed - awardShown, 1.5, 0.05);
  ASSERT_NE(Open<WinPopup>("WinPopup"), nullptr);
  ASSERT_GE(changes.size(), 4u);
  // The boosters appear: the check after the move (0.6 s), 1 + 1.5 s of the award popup.
  EXPECT_NEAR(changes[0].at, 0.6 + 2.5, 0.1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(changes[k].boosters, k + 1);
    EXPECT_EQ(changes[k].limit, std::to_string(2 - k));
    if (k > 0) {
      EXPECT_NEAR(changes[k].at - changes[k - 1].at, 0.25, 0.03);
    }
  }
  // Then they go, each fire at least one, 0.5 s apart (a blast takes a neighbour along
  // without setting it off), down to none.
  for (size_t k = 3; k < changes.size(); ++k) {
    EXPECT_LT(changes[k].boosters, changes[k - 1].boosters);
    EXPECT_NEAR(changes[k].at - changes[k - 1].at, k == 3 ? 0.25 : 0.5, 0.03);
  }
  EXPECT_EQ(changes.back().boosters, 0);
  EXPECT_EQ(scene->flow.currentLimit, 0);
  EXPECT_EQ(services->Count("GetRewardByStar"), 1);
}

TEST_F(Match3FlowTest, DeadBoardShowsTheRegenerationPopupForThreeSeconds) {
  GameScene* scene = Load(LevelJson({"123", "231", "3s2"}, Json::array({ScoreGoal(1000000)})));
  ASSERT_NE(scene, nullptr);
  Advance(5.1);  // the idle hint finds no move
  Frames(3);
  auto* popup = Open<RegenLevelPopup>("RegenLevelPopup");
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    shown.push_back(popup->text->text);
    Advance(0.4);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Regenerating level.", "Regenerating level..", "Regenerating level...",
                                             "Regenerating level."}));
  EXPECT_FALSE(popup->closed());
  Advance(1.5);
  EXPECT_TRUE(popup->closed());
}

TEST_F(Match3FlowTest, ProgressBarFillsAndLightsItsStars) {
  GameScene* scene = Load(LevelJson(kBoard, Json::array({ScoreGoal(1000000)})));
  ProgressBar* bar = scene->gameUi->progressBar.get();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->star3, 300);
  EXPECT_FLOAT_EQ(bar->progressBarImage->fillAmount(), 0);
  struct Case {
    int score;
    float fill;
    bool lit[3];
  };
  const Case cases[] = {{0, 0, {false, false, false}},
                        {99, 0.33f, {false, false, false}},
                        {100, 0.33f, {true, false, false}},
                        {250, 0.83f, {true, true, false}},
                        {300, 1, {true, true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    bar->Fill(100, 200, 300);
    bar->UpdateProgressBar(c.score);
    EXPECT_FLOAT_EQ(bar->progressBarImage->fillAmount(), c.fill);
    ProgressStar* stars[3] = {bar->star1Image.get(), bar->star2Image.get(), bar->star3Image.get()};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(stars[k]->active(), c.lit[k]) << k;
      EXPECT_EQ(stars[k]->image->sprite, c.lit[k] ? stars[k]->onSprite : stars[k]->offSprite) << k;
    }
  }
  // Stars along the bar at their share of the three-star score, the third at the end and
  // inside the bar; close thresholds push the stars apart instead of piling them up.
  const float width = engine::ui::RectOf(bar->progressBarImage->gameObject())->rect().width;
  auto x = [](engine::Handle<ProgressStar>& star) {
    return engine::ui::RectOf(star->gameObject())->anchoredPosition.x;
  };
  const float starWidth = engine::ui::RectOf(bar->star1Image->gameObject())->rect().width;
  EXPECT_FLOAT_EQ(x(bar->star1Image), width * 0.33f);
  EXPECT_FLOAT_EQ(x(bar->star2Image), width * 0.66f);
  EXPECT_FLOAT_EQ(x(bar->star3Image), width - starWidth / 2);
  for (auto [s1, s2, s3] : {std::array{1450, 2250, 2450}, std::array{290, 295, 300}, std::array{300, 300, 300}}) {
    SCOPED_TRACE(s1);
    bar->Fill(s1, s2, s3);
    EXPECT_GE(x(bar->star1Image), starWidth / 2);
    EXPECT_GE(x(bar->star2Image) - x(bar->star1Image), starWidth);
    EXPECT_GE(x(bar->star3Image) - x(bar->star2Image), starWidth);
    EXPECT_LE(x(bar->star3Image), width - starWidth / 2);
  }
  bar->Fill(0, 0, 0);
  EXPECT_EQ(bar->GetProgressValue(500), 0);
  // A clearing move moves the bar.
  bar->Fill(100, 200, 300);
  TapCell(0, 1);
  EXPECT_FLOAT_EQ(bar->progressBarImage->fillAmount(), 0.1f);
}

TEST_F(Match3FlowTest, SettingsButtonOpensAndClosesAndLeadsToTheExitQuestion) {
  GameScene* scene = Load(LevelJson(kBoard, Json::array({ScoreGoal(1000000)})));
  GameObject::Create("SoundManager")->AddComponent<SoundManager>();
  engine::PlayerPrefs::SetInt("music_enabled", 1);
  scene->OnSettingsButtonPressed();
  Frames(4);
  auto* settings = Open<InGameSettingsPopup>("InGameSettingsPopup");
  ASSERT_NE(settings, nullptr);
  // The switches show the preferences and toggle them through the sound manager.
  EXPECT_EQ(settings->soundIcon->image->sprite, settings->soundIcon->disabledSprite);
  EXPECT_EQ(settings->musicIcon->image->sprite, settings->musicIcon->enabledSprite);
  settings->OnSoundButtonPressed();
  settings->OnMusicButtonPressed();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("sound_enabled"), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("music_enabled"), 0);
  EXPECT_EQ(settings->soundIcon->image->sprite, settings->soundIcon->enabledSprite);
  EXPECT_EQ(settings->musicIcon->image->sprite, settings->musicIcon->disabledSprite);
  TapCell(0, 1);  // the board takes no tap behind it
  EXPECT_EQ(scene->flow.currentLimit, 10);
  scene->OnSettingsButtonPressed();  // a popup is open: it closes
  EXPECT_TRUE(settings->closed());
  Frames(40);
  scene->OnSettingsButtonPressed();
  Frames(4);
  Open<InGameSettingsPopup>("InGameSettingsPopup")->OnExitButtonPressed();
  Frames(40);
  EXPECT_EQ(Open<InGameSettingsPopup>("InGameSettingsPopup"), nullptr);
  auto* exit = Open<ExitGamePopup>("ExitGamePopup");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->tip->text, "Are you sure you want to exit?");
  exit->OnResumeButtonPressed();
  EXPECT_TRUE(exit->closed());
}

}  // namespace

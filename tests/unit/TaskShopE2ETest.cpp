// The task popup and the shop end to end: the real server on loopback and the headless game
// with adverts off (every advert pays at once). A task finished by playing a level is claimed
// once, its row and the home red dot go; the shop keeps lives at full, leaves the refusal of
// a purchase short of diamonds to the server, stops an advert good at its daily limit, and
// opens from every screen that sends the player to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ShippedLevelBot.h"
#include "TaskShopE2E.h"

namespace {

using nlohmann::json;
using pqtest::Child;

class TaskShopTest : public pqtest::TaskShopE2ETest {
 protected:
  // Plays the live board until the level ends: the greedy bot to win, or the smallest group
  // each time to run out of moves. The last board.
  json PlayOut(Child& client, bool win, const pqlevels::LevelBot* bot) {
    json board = client.Ask({{"cmd", "state"}})["board"];
    for (int taps = 0; taps < 300 && board.is_object() && !board.value("gameFinished", true); ++taps) {
      const auto rows = board["rows"].get<std::vector<std::string>>();
      int32_t cell = win ? bot->ChooseMove(pqlevels::Player::Greedy, rows, board["ice"].get<std::vector<std::string>>(),
                                           board["score"], 1000 + taps)
                         : SmallestGroup(rows);
      const int width = board["width"];
      if (cell >= 0) client.Ask({{"cmd", "tapCell"}, {"x", cell % width}, {"y", cell / width}});
      Advance(client, 1.0);
      board = client.Ask({{"cmd", "state"}})["board"];
    }
    return board;
  }

  // The first cell of a smallest group of two or more equal colour blocks ("1"-"6"), -1 if none.
  static int32_t SmallestGroup(const std::vector<std::string>& rows) {
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    std::vector<int> seen(w * h, 0);
    int32_t best = -1;
    size_t bestSize = 0;
    for (int start = 0; start < w * h; ++start) {
      const char colour = rows[start / w][start % w];
      if (seen[start] || colour < '1' || colour > '6') continue;
      std::vector<int> group{start}, todo{start};
      seen[start] = 1;
      while (!todo.empty()) {
        int c = todo.back();
        todo.pop_back();
        const int x = c % w, y = c / w;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
          if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
          const int i = n[1] * w + n[0];
          if (seen[i] || rows[n[1]][n[0]] != colour) continue;
          seen[i] = 1;
          group.push_back(i);
          todo.push_back(i);
        }
      }
      if (group.size() >= 2 && (best < 0 || group.size() < bestSize)) {
        best = start;
        bestSize = group.size();
      }
    }
    return best;
  }

  // The shop is open (and its rows laid out) after `opener`.
  static void ExpectShopOpens(Child& client, const std::string& opener) {
    EXPECT_TRUE(WaitFor(client, "ShopPopup(Clone)")) << "no shop from " << opener;
    Advance(client, 1);
    EXPECT_TRUE(Shown(client, "ShopPopup(Clone)", "ShopItemCenter_gold_ad_100")) << "no rows from " << opener;
  }

  static void CloseShop(Child& client) {
    ASSERT_TRUE(TapIn(client, "ShopPopup(Clone)", "BackBtn"));
    Advance(client, 1);
    ASSERT_FALSE(Shown(client, "", "ShopPopup(Clone)"));
  }
};

TEST_F(TaskShopTest, ATaskFinishedByALevelIsClaimedOnceAndItsRowAndDotGo) {
  // One level passed finishes the first daily task.
  UseRules([](json& rules) {
    for (json& task : rules["tasks"])
      if (task["taskId"] == 1) task["condition"] = 1;
  });
  auto client = StartAtHome();
  EXPECT_FALSE(Shown(*client, "TaskBtn", "RedDot")) << "nothing to claim yet";
  const json before = Player(*client);
  auto bot = pqtest::ShippedLevelBot(before["passLevel"]);
  ASSERT_NE(bot, nullptr);

  ASSERT_FALSE(EnterNextLevel(*client).empty());
  PlayOut(*client, true, bot.get());
  ASSERT_TRUE(WaitFor(*client, "WinPopup(Clone)", 20)) << "the level was not won";
  ASSERT_TRUE(TapIn(*client, "WinPopup(Clone)", "CloseBtn"));
  ASSERT_FALSE(WaitForHome(*client, 20).empty());
  ASSERT_TRUE(WaitFor(*client, "StartGamePopup(Clone)"));
  Advance(*client, 2);  // the fade into the home scene takes the taps until it is over
  ASSERT_TRUE(TapIn(*client, "StartGamePopup(Clone)", "CloseBtn"));
  Advance(*client, 2);
  EXPECT_TRUE(Shown(*client, "TaskBtn", "RedDot")) << "the finished task shows the dot";

  ASSERT_TRUE(TapIn(*client, "Canvas/Safe/Home/", "TaskBtn"));
  ASSERT_TRUE(WaitFor(*client, "TaskItem1"));
  Advance(*client, 1);
  const std::string row = "TaskPopup(Clone)/Window/TaskView/Content/DayTasks/TaskItem1";
  EXPECT_TRUE(HasText(*client, row, "Pass 1 level(1/1)"));
  EXPECT_TRUE(HasText(*client, row, "+50"));
  EXPECT_TRUE(Entry(*client, row, "ClaimBtn").value("interactable", false));
  // A task not finished waits with its button off.
  EXPECT_TRUE(HasText(*client, "DayTasks/TaskItem2", "Spin 3 times(0/3)"));
  EXPECT_FALSE(Entry(*client, "DayTasks/TaskItem2", "ClaimBtn").value("interactable", true));
  // The other tab: the achievements, counted from the same level.
  ASSERT_TRUE(TapIn(*client, "TaskPopup(Clone)", "AchvTab"));
  Advance(*client, 1);
  EXPECT_FALSE(Shown(*client, "TaskPopup(Clone)", "TaskItem1"));
  EXPECT_TRUE(HasText(*client, "AchvTasks/TaskItem101", "Pass the 10 level(1/10)"));
  ASSERT_TRUE(TapIn(*client, "TaskPopup(Clone)", "DayTab"));
  Advance(*client, 1);

  // Claim: the advert pays at once, the server pays the coins, OK on the reward removes the row.
  const int goldBeforeClaim = Player(*client)["goldNum"];
  ASSERT_TRUE(TapIn(*client, row, "ClaimBtn"));
  ASSERT_TRUE(WaitFor(*client, "CongratulationsPopup(Clone)"));
  Advance(*client, 1);
  EXPECT_TRUE(HasText(*client, "CongratulationsPopup(Clone)", "+50"));
  EXPECT_EQ(Player(*client)["goldNum"], goldBeforeClaim + 50);
  ASSERT_TRUE(TapIn(*client, "CongratulationsPopup(Clone)", "OkBtn"));
  Advance(*client, 2);
  EXPECT_FALSE(Shown(*client, "", "TaskItem1")) << "the claimed row is gone";
  EXPECT_TRUE(Shown(*client, "", "TaskItem2")) << "the other rows stay";
  EXPECT_FALSE(Shown(*client, "TaskBtn", "RedDot")) << "nothing left to claim";

  // Opened again, the list comes from the server without the claimed task; the coins came once.
  const int gold = Player(*client)["goldNum"];
  ASSERT_TRUE(TapIn(*client, "TaskPopup(Clone)", "CloseBtn"));
  Advance(*client, 1);
  ASSERT_TRUE(TapIn(*client, "Canvas/Safe/Home/", "TaskBtn"));
  ASSERT_TRUE(WaitFor(*client, "TaskItem2"));
  EXPECT_FALSE(Shown(*client, "", "TaskItem1"));
  json home = RestartAtHome(client);
  EXPECT_EQ(home["userManager"]["goldNum"], gold);
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
}

TEST_F(TaskShopTest, TheShopKeepsFullLivesAndStopsAnAdvertGoodAtItsDailyLimit) {
  auto client = StartAtHome();
  ASSERT_TRUE(TapIn(*client, "Canvas/Safe/Home/", "ShopBtn"));
  ExpectShopOpens(*client, "the home scene");
  const std::string lives = "ShopItemTop2_lives_buy_30";
  EXPECT_TRUE(HasText(*client, lives, "Full Power"));
  EXPECT_FALSE(Shown(*client, lives, "BuyBtn")) << "no buying at full lives";

  // 300 coins, two adverts a day.
  const std::string offer = "ShopItemCenter_gold_ad_300";
  EXPECT_TRUE(HasText(*client, offer, "+300"));
  EXPECT_TRUE(HasText(*client, offer, "0/2"));
  const int gold = Player(*client)["goldNum"];
  for (int watched = 1; watched <= 2; ++watched) {
    ASSERT_TRUE(TapIn(*client, offer, "AdBtn"));
    ASSERT_TRUE(WaitFor(*client, "CongratulationsPopup(Clone)")) << "advert " << watched;
    Advance(*client, 1);
    EXPECT_TRUE(HasText(*client, "CongratulationsPopup(Clone)", "+300"));
    ASSERT_TRUE(TapIn(*client, "CongratulationsPopup(Clone)", "OkBtn"));
    Advance(*client, 1);
    EXPECT_TRUE(HasText(*client, offer, std::to_string(watched) + "/2"));
  }
  EXPECT_EQ(Player(*client)["goldNum"], gold + 600);
  EXPECT_EQ(Entry(*client, offer, "AdBtn").value("sprite", ""), "UI/ButtonGrey") << "the limit's background";
  // At the limit the button only says so.
  ASSERT_TRUE(TapIn(*client, offer, "AdBtn"));
  Advance(*client, 0.5);
  EXPECT_TRUE(HasText(*client, "TopCanvas", "The limit has been reached today"));
  Advance(*client, 1);
  EXPECT_FALSE(Shown(*client, "", "CongratulationsPopup(Clone)"));
  EXPECT_EQ(Player(*client)["goldNum"], gold + 600);
  CloseShop(*client);

  // The top bar's shortcut opens the shop from the count the purchases left; a second tap
  // while it is open opens no second one.
  ASSERT_TRUE(TapIn(*client, "UpBar", "GoldAdd"));
  ExpectShopOpens(*client, "the top bar");
  EXPECT_TRUE(HasText(*client, offer, "2/2"));
  ASSERT_TRUE(TapIn(*client, "UpBar", "DiamondAdd"));
  Advance(*client, 1);
  json tree = client->Ask({{"cmd", "tree"}});
  EXPECT_EQ(std::count_if(tree["objects"].begin(), tree["objects"].end(),
                          [](const json& o) { return o.value("name", "") == "ShopPopup(Clone)"; }),
            1);
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
}

TEST_F(TaskShopTest, TheBuyLivesPopupSendsThePlayerToTheShop) {
  // Four lives: fewer than a level costs.
  UseRules([](json& rules) { rules["lives"]["initial"] = 4; });
  auto client = StartAtHome();
  ASSERT_TRUE(TapIn(*client, "Canvas/Safe/Home/", "PlayBtn"));
  ASSERT_TRUE(WaitFor(*client, "StartGamePopup(Clone)"));
  ASSERT_TRUE(TapIn(*client, "StartGamePopup(Clone)", "PlayBtn"));
  ASSERT_TRUE(WaitFor(*client, "BuyLivesPopup(Clone)"));
  Advance(*client, 1);
  ASSERT_TRUE(TapIn(*client, "BuyLivesPopup(Clone)", "BuyBtn"));
  ExpectShopOpens(*client, "the buy-lives popup");
  EXPECT_FALSE(Shown(*client, "", "BuyLivesPopup(Clone)"));
  // Below full lives the lives row sells.
  EXPECT_TRUE(HasText(*client, "ShopItemTop2_lives_buy_30", "+30"));
  EXPECT_TRUE(Shown(*client, "ShopItemTop2_lives_buy_30", "BuyBtn"));
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
}

TEST_F(TaskShopTest, InALevelTheShopOpensWhenDiamondsAreShortAndTheServerRefusesLivesForTooFew) {
  // Without boosters in stock their buttons offer the purchase; level 5 wants a score that
  // small groups do not reach in its moves.
  UseRules([](json& rules) {
    for (json& prop : rules["props"]["items"]) prop["initial"] = 0;
    rules["newPlayer"]["passLevel"] = 5;
  });
  auto client = StartAtHome();
  ASSERT_FALSE(EnterNextLevel(*client).empty());
  Advance(*client, 1);

  // Two boosters for 15 diamonds each spend the 30 a player starts with; the third sends the
  // player to the shop.
  ASSERT_TRUE(TapIn(*client, "", "BuyBooster1Button"));
  ASSERT_TRUE(WaitFor(*client, "BuyBoostersPopup(Clone)"));
  for (int bought = 0; bought < 2; ++bought) {
    ASSERT_TRUE(TapIn(*client, "BuyBoostersPopup(Clone)", "BuyBtn"));
    Advance(*client, 2);
  }
  ASSERT_EQ(Player(*client)["diamondNum"], 0);
  ASSERT_TRUE(TapIn(*client, "BuyBoostersPopup(Clone)", "BuyBtn"));
  ExpectShopOpens(*client, "the booster purchase");
  EXPECT_TRUE(HasText(*client, "TopCanvas", "Insufficient Diamond"));
  CloseShop(*client);
  ASSERT_TRUE(TapIn(*client, "BuyBoostersPopup(Clone)", "CloseBtn"));
  Advance(*client, 1);

  // Out of moves with no diamonds: the continuation's diamond button sends the player there too.
  PlayOut(*client, false, nullptr);
  ASSERT_TRUE(WaitFor(*client, "NoMovesOrTimePopup(Clone)", 20))
      << "the moves did not run out" << (Shown(*client, "", "WinPopup(Clone)") ? ": the level was won" : "");
  Advance(*client, 1);
  ASSERT_TRUE(TapIn(*client, "NoMovesOrTimePopup(Clone)", "DiaBtn"));
  ExpectShopOpens(*client, "the out-of-moves popup");
  EXPECT_TRUE(HasText(*client, "TopCanvas", "Insufficient Diamond"));

  // Lives for diamonds the player lacks: the shop asks, the server refuses with its message.
  const json before = Player(*client);
  ASSERT_LT(before["life"].get<int>(), 30);
  ASSERT_TRUE(TapIn(*client, "ShopItemTop2_lives_buy_30", "BuyBtn"));
  ASSERT_TRUE(WaitFor(*client, "RetryPopup(Clone)"));
  Advance(*client, 0.5);
  EXPECT_TRUE(HasText(*client, "RetryPopup(Clone)", "Not enough diamonds."));
  EXPECT_FALSE(Shown(*client, "", "CongratulationsPopup(Clone)"));
  EXPECT_EQ(Player(*client)["life"], before["life"]);
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
}

}  // namespace

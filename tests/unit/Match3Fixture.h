// Fixture pieces shared by the tests that run the real match-3 scene: level files written from
// rows of letters, loading the scene until play begins, and taps on board cells.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/AutomationDriver.h"
#include "framework/JsonManager.h"
#include "match3/GameScene.h"
#include "match3/Match3Registry.h"

namespace pqtest {

// A level from rows: 1-6 colours, . hole, b ball, s stone, c collectable, H V D X boosters;
// '#' in the ice rows marks ice. Id 7, three colours, stars at 100 / 200 / 300.
inline pq::Json Match3LevelJson(const std::vector<std::string>& rows, const std::vector<std::string>& ice = {},
                                const std::string& limitType = "Moves", int limit = 10, int penalty = 0,
                                pq::Json goals = pq::Json::array()) {
  pq::Json tiles = pq::Json::array();
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      char c = rows[y][x];
      std::string blocker = !ice.empty() && ice[y][x] == '#' ? "Ice" : "None";
      const char* booster = c == 'H'   ? "HorizontalBomb"
                            : c == 'V' ? "VerticalBomb"
                            : c == 'D' ? "Dynamite"
                            : c == 'X' ? "ColorBomb"
                                       : nullptr;
      if (booster) {
        tiles.push_back({{"$type", "BoosterTile"}, {"blockerType", blocker}, {"type", booster}});
        continue;
      }
      std::string type = c == '.'   ? "Empty"
                         : c == 'b' ? "Ball"
                         : c == 's' ? "Stone"
                         : c == 'c' ? "Collectable"
                                    : std::string("Block") + c;
      tiles.push_back({{"$type", "BlockTile"}, {"blockerType", blocker}, {"type", type}});
    }
  return {{"id", 7},
          {"width", rows[0].size()},
          {"height", rows.size()},
          {"tiles", tiles},
          {"limitType", limitType},
          {"limit", limit},
          {"penalty", penalty},
          {"goals", goals},
          {"availableColors", {"ColorBlock1", "ColorBlock2", "ColorBlock3"}},
          {"score1", 100},
          {"score2", 200},
          {"score3", 300},
          {"availableBoosters",
           {{"HorizontalBomb", true}, {"VerticalBomb", false}, {"Dynamite", true}, {"ColorBomb", true}}}};
}

class Match3SceneFixture : public EngineTest {
 protected:
  // Loads the match-3 scene (its level file written beforehand) and returns in the frame play
  // starts, once the goals popup has shown the goals and closed.
  pq::GameScene* LoadMatch3Scene() {
    E().scenes().LoadScene(pq::kMatch3SceneName);
    Frames(3);
    pq::GameScene* scene = pq::GameScene::ins.get();
    for (int i = 0; i < 300 && scene && scene->board && !scene->gameStarted; ++i) Frames(1);
    return scene;
  }
  void TapCell(int x, int y) {
    auto p = pq::GameScene::CellCanvasPoint(x, y);
    ASSERT_TRUE(p.has_value());
    engine::AutomationDriver::TapAt(E(), p->x, p->y);
  }
  void Advance(double seconds) { E().Advance(seconds); }
};

}  // namespace pqtest

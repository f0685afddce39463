// LevelLayout: turns a PlannedLevel into the cells and goals of a level file. Every pattern
// (holes, ice, stones, balls, start boosters) is mirror-symmetric left to right, and is
// scaled to the board's size rather than drawn at random.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "match3/Level.h"
#include "tools/levels/LevelPlan.h"

namespace pqlevels {

class LevelLayout {
 public:
  static const std::vector<std::string>& ShapeNames();
  static const std::vector<std::string>& IceNames();
  static const std::vector<std::string>& StoneNames();  // also the ball patterns
  static const std::vector<std::string>& PlacementNames();

  // The level with its cells, goals, colours and boosters; limit and score thresholds are
  // left at 0 for the generator to set. Nothing (and `error` says why) when a pattern name
  // is unknown, the patterns leave too few cells to play or a goal cannot be met.
  static std::optional<pq::Level> Build(const PlannedLevel& planned, std::string& error);
};

}  // namespace pqlevels

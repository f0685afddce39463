// DifficultyChart: the difficulty curve as a stand-alone SVG image: win rate per level for
// each player, the greedy mean over windows of levels, and marks under the timed levels.
#pragma once

#include <string>
#include <vector>

#include "tools/levels/Simulation.h"

namespace pqlevels {

class DifficultyChart {
 public:
  static std::string Svg(const std::vector<LevelStats>& stats, int window = 15);
};

}  // namespace pqlevels

// DifficultyCurve: the shape the level sequence must have, checked on the greedy bot's win
// rate per level. Over consecutive windows of levels the mean win rate falls (a window may
// sit a little above the one before it, but the last is clearly below the first), and each of
// the hardest levels of a window is followed soon by a clearly easier one, a rest.
#pragma once

#include <string>
#include <vector>

namespace pqlevels {

struct CurveRules {
  int window = 15;               // levels per window
  double riseTolerance = 0.05;   // a window's mean may exceed the previous one by this much
  double minOverallDrop = 0.25;  // the last window's mean is at least this far below the first's
  int hardestPerWindow = 2;      // these many hardest levels of each window need a rest after them
  int restWithin = 3;            // the rest comes within this many levels
  double restMargin = 0.10;      // and its win rate is at least this much higher
};

class DifficultyCurve {
 public:
  // The mean win rate of each window (the last one may be shorter).
  static std::vector<double> WindowMeans(const std::vector<double>& winRates, int window);
  // What breaks the rules, one line each; empty when the curve has the intended shape.
  static std::vector<std::string> Check(const std::vector<double>& winRates, const CurveRules& rules = {});
  // The same for windows first ... last only (so that a long check can be done in parts): the
  // rise of each of them over the window before, the rests after their hardest levels, and the
  // overall fall when `last` is the final window. `winRates` spans every level; the levels
  // those rules read must be measured, the others may be NaN (a NaN that is read is reported).
  static std::vector<std::string> Check(const std::vector<double>& winRates, const CurveRules& rules, int first,
                                        int last);
  // The levels the check of windows first ... last reads.
  static std::vector<int> LevelsRead(int levelCount, const CurveRules& rules, int first, int last);
};

}  // namespace pqlevels

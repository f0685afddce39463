/*
 * Judges a sequence of win rates, indexed by level, by cutting it into consecutive windows and
 * comparing them. The short Check works out the number of windows and hands the full range to the
 * ranged one. That one takes the window means, asks LevelsRead which levels its rules depend on,
 * and stops if one of them is NaN. Only then does it test the rise between neighbours, the overall
 * fall and the rests, so LevelsRead must be kept in step with whatever these rules read.
 */
#include "tools/levels/DifficultyCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>

namespace pqlevels {

// With 40 rates and a window of 15 the means cover levels 0-14, 15-29 and 30-39, the last divided
// by 10. A window below 1 gives no means.
std::vector<double> DifficultyCurve::WindowMeans(const std::vector<double>& winRates, int window) {
  std::vector<double> means;
  if (window < 1) return means;
  for (size_t start = 0; start < winRates.size(); start += window) {
    size_t end = std::min(winRates.size(), start + window);
    means.push_back(std::accumulate(winRates.begin() + start, winRates.begin() + end, 0.0) / (end - start));
  }
  return means;
}

std::vector<std::string> DifficultyCurve::Check(const std::vector<double>& winRates, const CurveRules& rules) {
  // Rounds up so that a short last window counts: (40 + 14) / 15 is 3. A window below 1 gives 0,
  // which the ranged check reports as too few windows.
  const int windows = rules.window < 1 ? 0 : static_cast<int>((winRates.size() + rules.window - 1) / rules.window);
  return Check(winRates, rules, 0, windows - 1);
}

// Needs a window of at least 1, as it divides by it. For 40 levels, windows of 15, rests within 3
// and first = last = 1 it returns levels 0 to 32.
std::vector<int> DifficultyCurve::LevelsRead(int levelCount, const CurveRules& rules, int first, int last) {
  std::set<int> levels;
  const int windows = (levelCount + rules.window - 1) / rules.window;
  auto addWindow = [&](int w) {
    for (int n = w * rules.window; n < std::min(levelCount, (w + 1) * rules.window); ++n) levels.insert(n);
  };
  // Starts one window early because the rise of `first` is measured against the mean before it.
  for (int w = std::max(0, first - 1); w <= last && w < windows; ++w) addWindow(w);
  // The rests of the last levels of a window may lie in the next one.
  for (int n = (last + 1) * rules.window; n < std::min(levelCount, (last + 1) * rules.window + rules.restWithin); ++n)
    levels.insert(n);
  // The overall fall compares the final window with window 0. The set absorbs levels added twice.
  if (last == windows - 1) addWindow(0);
  return {levels.begin(), levels.end()};
}

std::vector<std::string> DifficultyCurve::Check(const std::vector<double>& winRates, const CurveRules& rules, int first,
                                                int last) {
  std::vector<std::string> problems;
  char text[200];
  const std::vector<double> means = WindowMeans(winRates, rules.window);
  const int windows = static_cast<int>(means.size());
  // Must come before LevelsRead: a window below 1 leaves no means, so it returns here and never
  // reaches the division there.
  if (windows < 2) {
    problems.push_back("fewer than two windows of levels to compare");
    return problems;
  }
  first = std::max(0, first);
  last = std::min(windows - 1, last);
  for (int n : LevelsRead(static_cast<int>(winRates.size()), rules, first, last))
    if (std::isnan(winRates[n])) {
      std::snprintf(text, sizeof text, "level %d was not measured", n);
      problems.push_back(text);
    }
  // A NaN makes every comparison false, which would hide broken rules and give the sort below an
  // invalid ordering.
  if (!problems.empty()) return problems;

  // Window 0 has none before it. With a tolerance of 0.05, a mean of 0.64 after 0.60 passes and
  // 0.66 is reported.
  for (int w = std::max(1, first); w <= last; ++w) {
    if (means[w] > means[w - 1] + rules.riseTolerance) {
      std::snprintf(text, sizeof text, "window %d (levels %d-%d) has mean win rate %.2f, above %.2f of the one before",
                    w, w * rules.window, std::min(static_cast<int>(winRates.size()), (w + 1) * rules.window) - 1,
                    means[w], means[w - 1]);
      problems.push_back(text);
    }
  }
  if (last == windows - 1 && means.back() > means.front() - rules.minOverallDrop) {
    std::snprintf(text, sizeof text, "the last window's mean win rate %.2f is not %.2f below the first's %.2f",
                  means.back(), rules.minOverallDrop, means.front());
    problems.push_back(text);
  }
  for (int w = first; w <= last; ++w) {
    size_t start = static_cast<size_t>(w) * rules.window;
    size_t end = std::min(winRates.size(), start + rules.window);
    std::vector<size_t> order(end - start);
    std::iota(order.begin(), order.end(), start);
    // Lowest win rate first; among equal rates the earlier level counts as harder.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return winRates[a] < winRates[b]; });
    for (int k = 0; k < rules.hardestPerWindow && k < static_cast<int>(order.size()); ++k) {
      size_t hard = order[k];
      if (hard + 1 >= winRates.size()) continue;  // the last level has nothing after it
      bool rested = false;
      // The search may cross into the next window: level 14 looks at 15, 16 and 17. Near the end
      // fewer levels remain, and the rest must be among those.
      for (size_t next = hard + 1; next <= hard + rules.restWithin && next < winRates.size(); ++next)
        if (winRates[next] >= winRates[hard] + rules.restMargin) rested = true;
      if (!rested) {
        std::snprintf(text, sizeof text,
                      "level %zu (win rate %.2f) has no level at least %.2f easier within %d after it", hard,
                      winRates[hard], rules.restMargin, rules.restWithin);
        problems.push_back(text);
      }
    }
  }
  return problems;
}

}  // namespace pqlevels

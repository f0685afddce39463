/*
 * Builds an SVG image as one string, with a fixed canvas of 1200 by 520 units and no drawing
 * library. Svg first finds the highest level id, which sets the horizontal scale, and then maps
 * levels and win rates to canvas positions through two small lambdas. Elements are appended back
 * to front, because SVG paints in document order: background, grid, axes, timed marks, one line
 * per player, window means, legend. The per-player map filled midway also decides which legend
 * entries appear and in what order.
 */
#include "tools/levels/DifficultyChart.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/levels/DifficultyCurve.h"

namespace pqlevels {

namespace {

// The margins leave a plot area of 1110 by 400 units, from x 70 to 1180 and from y 50 to 450.
constexpr double kWidth = 1200, kHeight = 520;
constexpr double kLeft = 70, kRight = 20, kTop = 50, kBottom = 70;

// One decimal is a tenth of a canvas unit, which keeps the paths short; 1200 becomes "1200.0".
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

const char* ColorOf(Player p) {
  switch (p) {
    case Player::Greedy:
      return "#1f6fb4";
    case Player::Random:
      return "#e07b24";
    case Player::RandomAny:
      return "#7a7a7a";
  }
  // Reached only by a value outside the cases above, so the function still returns a valid colour.
  return "#000";
}

}  // namespace

// The stats may come in any order, since points are grouped and sorted below. With no stats the
// axes, the grid line of level 0 and the timed legend entry are still drawn.
std::string DifficultyChart::Svg(const std::vector<LevelStats>& stats, int window) {
  int maxLevel = 0;
  for (const auto& s : stats) maxLevel = std::max(maxLevel, s.levelId);
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  // When the highest level is 0 there is nothing to divide by, so everything sits mid-plot at x
  // 625. Otherwise level 30 of 60 also lands there: 70 + 0.5 * 1110.
  auto X = [&](double level) { return kLeft + (maxLevel > 0 ? level / maxLevel : 0.5) * plotW; };
  // SVG y grows downwards, so the rate is flipped: 1.0 maps to y 50, 0.5 to 250 and 0 to 450.
  auto Y = [&](double rate) { return kTop + (1.0 - rate) * plotH; };

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth) + "\" height=\"" + Num(kHeight) +
                    "\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
                    "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + Num(kWidth / 2) +
         "\" y=\"28\" text-anchor=\"middle\" font-size=\"17\">Difficulty curve: win rate per level</text>\n";

  // Grid and axes.
  for (int pct = 0; pct <= 100; pct += 20) {
    double y = Y(pct / 100.0);
    svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(kLeft + plotW) + "\" y2=\"" + Num(y) +
           "\" stroke=\"#ddd\"/>\n";
    svg += "<text x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" + std::to_string(pct) +
           "</text>\n";
  }
  // A step of zero or less would keep the grid loop below from ending, so such a window falls back
  // to 15. The means further down use the same step, which lines them up with the grid.
  const int step = window > 0 ? window : 15;
  for (int level = 0; level <= maxLevel; level += step) {
    double x = X(level);
    svg += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(x) + "\" y2=\"" + Num(kTop + plotH) +
           "\" stroke=\"#eee\"/>\n";
    svg += "<text x=\"" + Num(x) + "\" y=\"" + Num(kTop + plotH + 18) + "\" text-anchor=\"middle\">" +
           std::to_string(level) + "</text>\n";
  }
  svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kTop + plotH) + "\" x2=\"" + Num(kLeft + plotW) + "\" y2=\"" +
         Num(kTop + plotH) + "\" stroke=\"black\"/>\n";
  svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(kLeft) + "\" y2=\"" +
         Num(kTop + plotH) + "\" stroke=\"black\"/>\n";
  svg += "<text x=\"" + Num(kLeft + plotW / 2) + "\" y=\"" + Num(kHeight - 22) +
         "\" text-anchor=\"middle\">Level</text>\n";
  svg += "<text transform=\"translate(20 " + Num(kTop + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">Win rate (%)</text>\n";

  // Timed levels: small marks just above the level axis.
  for (const auto& s : stats)
    if (s.player == stats.front().player && s.limitType == pq::LimitType::Time)
      svg += "<rect x=\"" + Num(X(s.levelId) - 1.5) + "\" y=\"" + Num(kTop + plotH - 6) +
             "\" width=\"3\" height=\"6\" fill=\"#999\"/>\n";

  // One line per player.
  std::map<Player, std::vector<std::pair<int, double>>> lines;
  for (const auto& s : stats) lines[s.player].push_back({s.levelId, s.winRate()});
  for (auto& [player, points] : lines) {
    // Pairs sort by level first. Without this the path would run back and forth whenever the stats
    // are not in level order.
    std::sort(points.begin(), points.end());
    std::string path;
    // The first point moves the pen and the later ones draw to it, giving for example "M70.0 50.0
    // L625.0 250.0".
    for (const auto& [level, rate] : points) path += (path.empty() ? "M" : " L") + Num(X(level)) + " " + Num(Y(rate));
    svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + ColorOf(player) + "\" stroke-width=\"" +
           (player == Player::Greedy ? "1.6" : "1.2") + "\"/>\n";
  }

  // The greedy mean over each window, as steps.
  std::vector<double> greedy = Simulation::GreedyWinRates(stats);
  bool haveGreedy = lines.count(Player::Greedy) > 0;
  if (haveGreedy && !greedy.empty()) {
    std::vector<double> means = DifficultyCurve::WindowMeans(greedy, step);
    for (size_t w = 0; w < means.size(); ++w) {
      // The index in the greedy rates is taken as the level number. With a step of 15 and a
      // highest level of 40, the third window would run from 30 to 44 and is cut at 40, so the bar
      // stays inside the plot.
      double x1 = X(static_cast<double>(w * step)),
             x2 = X(std::min<double>(maxLevel, static_cast<double>((w + 1) * step - 1)));
      svg += "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(Y(means[w])) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
             Num(Y(means[w])) + "\" stroke=\"#0b3d66\" stroke-width=\"4\" stroke-opacity=\"0.7\"/>\n";
    }
  }

  // Legend.
  double lx = kLeft + 10, ly = kHeight - 8;
  // Each call draws a sample line and its label, then moves lx on, so the entries flow from left
  // to right and the order of calls is their order on screen.
  auto legend = [&](const std::string& color, const std::string& label, double width) {
    svg += "<line x1=\"" + Num(lx) + "\" y1=\"" + Num(ly - 4) + "\" x2=\"" + Num(lx + 24) + "\" y2=\"" + Num(ly - 4) +
           "\" stroke=\"" + color + "\" stroke-width=\"" + Num(width) + "\"/>\n";
    svg += "<text x=\"" + Num(lx + 30) + "\" y=\"" + Num(ly) + "\">" + label + "</text>\n";
    // The text width is only estimated, at 7.2 units per character: "greedy bot" has 10, so the
    // next entry starts 40 + 72 = 112 units further right.
    lx += 40 + label.size() * 7.2;
  };
  for (const auto& [player, points] : lines) legend(ColorOf(player), std::string(PlayerName(player)) + " bot", 2);
  if (haveGreedy) legend("#0b3d66", "greedy mean per " + std::to_string(step) + " levels", 4);
  svg += "<rect x=\"" + Num(lx) + "\" y=\"" + Num(ly - 8) + "\" width=\"3\" height=\"6\" fill=\"#999\"/>\n";
  svg += "<text x=\"" + Num(lx + 10) + "\" y=\"" + Num(ly) + "\">timed level</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace pqlevels

// Runs the real `pebblequest-levels simulate` on one level and reads back its simulation.csv:
// the figures the level editor's Try must match for the same level, seed and plays.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SdlTestSupport.h"

namespace pqtest {

struct Simulated {
  std::map<std::string, int> wins;  // by bot: "greedy", "random"
  std::map<std::string, int> plays;
};

// Both bots, `plays` plays each of level `level` on base seed `seed`. Failures are reported to
// the test (an empty result).
inline Simulated SimulateLevel(int level, int plays, uint64_t seed) {
  TempDir dir("simulate");
  const std::string cmd = (ProgramDir() / "pebblequest-levels").string() + " simulate --levels " +
                          std::to_string(level) + " --plays " + std::to_string(plays) + " --seed " +
                          std::to_string(seed) + " --player both --jobs 2 --out " + dir.path().string() +
                          " > /dev/null 2>&1";
  Simulated out;
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << cmd;
    return out;
  }
  std::ifstream in(dir / "simulation.csv");
  std::string line;
  std::getline(in, line);  // level,player,limitType,limit,plays,wins,...
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() < 6) {
      ADD_FAILURE() << "a short row: " << line;
      continue;
    }
    out.plays[cells[1]] = std::stoi(cells[4]);
    out.wins[cells[1]] = std::stoi(cells[5]);
  }
  EXPECT_EQ(out.wins.size(), 2u) << "simulate wrote no row for each bot";
  return out;
}

}  // namespace pqtest

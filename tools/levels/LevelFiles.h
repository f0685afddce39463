// LevelFiles: reading and writing the shipped level files (DIR/Levels/<n>.json) and the game
// configuration (DIR/game_configuration.json) with the game's own serializer, so what the
// tools write is exactly what the game reads. Failures are messages, never exceptions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "match3/GameConfiguration.h"
#include "match3/Level.h"

namespace pqlevels {

class LevelFiles {
 public:
  // The level file text: one member per line, one cell or goal per line.
  static std::string LevelText(const pq::Level& level);
  static std::string ConfigurationText(const pq::GameConfiguration& config);

  // Writes DIR/Levels/<id>.json for every level and DIR/game_configuration.json.
  static bool Write(const std::string& dir, const std::vector<pq::Level>& levels, const pq::GameConfiguration& config,
                    std::string& error);

  // Reads DIR/Levels/<first> ... <last> and DIR/game_configuration.json as the game would.
  static bool Read(const std::string& dir, int first, int last, std::vector<pq::Level>& levels,
                   pq::GameConfiguration& config, std::string& error);
  // The number of consecutive level files DIR/Levels/0.json, 1.json ... present.
  static int Count(const std::string& dir);
};

}  // namespace pqlevels

// The greedy level bot for a shipped level (number taken modulo the 225 files), the level and
// the configuration read the way the game reads them; nullptr with `error` set when either
// cannot be read. For the end-to-end tests that play the live board.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "match3/FileUtils.h"
#include "match3/GameConfiguration.h"
#include "match3/Level.h"
#include "tools/levels/LevelBot.h"

namespace pqtest {

inline std::unique_ptr<pqlevels::LevelBot> ShippedLevelBot(int32_t levelNumber, std::string* error = nullptr) {
  engine::EngineOptions options;
  options.assetsDir = PQ_ASSETS_DIR;
  engine::Engine engine(options);
  pq::JsonSerializer serializer;
  auto level = pq::FileUtils::LoadJsonFile<pq::Level>(serializer, "Levels/" + std::to_string(levelNumber % 225));
  auto config = pq::FileUtils::LoadJsonFile<pq::GameConfiguration>(serializer, "game_configuration");
  if (!level || !config) {
    if (error) *error = serializer.lastError();
    return nullptr;
  }
  return std::make_unique<pqlevels::LevelBot>(*level, *config);
}

}  // namespace pqtest

// FileUtils: the match-3 records from the game's text resources ("game_configuration",
// "Levels/12"; the path has no extension). Failures are values: a missing resource, text that
// is not JSON or that does not fit the record gives nothing, with the reason in the
// serializer's lastError() and in the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "match3/JsonSerializer.h"

namespace pq {

class FileUtils {
 public:
  template <class T>
  static std::optional<T> LoadJsonFile(JsonSerializer& serializer, const std::string& path) {
    auto text = engine::Engine::current().resources().LoadText(path);
    if (!text) {
      serializer.SetError(path + ": no such resource");
      engine::Log::Error(serializer.lastError());
      return std::nullopt;
    }
    auto value = serializer.Deserialize<T>(*text, path);
    if (!value) engine::Log::Error(serializer.lastError());
    return value;
  }

  // The shipped level files: "Levels/0" ... "Levels/224".
  static constexpr int32_t kShippedLevels = 225;

  // How many level files the player's level counter cycles through: the consecutive files
  // "Levels/0.json", "Levels/1.json" ... in the assets folder, never fewer than the shipped
  // ones (a level appended by the level editor is played; a folder that holds only a few
  // files, as a test's, keeps the shipped cycle).
  static int32_t LevelFileCount() {
    const std::filesystem::path dir = engine::Engine::current().resources().assetsDir() / "Levels";
    int32_t n = kShippedLevels;
    std::error_code ec;
    while (std::filesystem::is_regular_file(dir / (std::to_string(n) + ".json"), ec) &&
           std::filesystem::is_regular_file(dir / (std::to_string(n - 1) + ".json"), ec))
      ++n;
    return n;
  }
  // The level file a level counter plays ("Levels/<n>"), the files reused in a cycle.
  static int32_t LevelFileOf(int32_t levelNum) {
    const int32_t count = LevelFileCount();
    return ((levelNum % count) + count) % count;
  }

  // True when a text resource exists at `path`.
  static bool FileExists(const std::string& path) {
    return engine::Engine::current().resources().LoadText(path).has_value();
  }
};

}  // namespace pq

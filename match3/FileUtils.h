// FileUtils: the match-3 records from the game's text resources ("game_configuration",
// "Levels/12"; the path has no extension). Failures are values: a missing resource, text that
// is not JSON or that does not fit the record gives nothing, with the reason in the
// serializer's lastError() and in the log.
#pragma once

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

  // True when a text resource exists at `path`.
  static bool FileExists(const std::string& path) {
    return engine::Engine::current().resources().LoadText(path).has_value();
  }
};

}  // namespace pq

/*
 * Turns levels and the configuration into JSON text and moves that text to and from disk. On the
 * way out, the serializer's JSON goes through one layout step and then to a file. On the way in,
 * the file text goes straight to the serializer. Both directions stop at the first failure and
 * describe it in `error`, and whatever was written or loaded before that stays.
 */
#include "tools/levels/LevelFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "match3/JsonSerializer.h"

namespace pqlevels {

namespace fs = std::filesystem;

namespace {

// Members one per line; the entries of the named lists one per line, each on one line.
std::string Layout(const pq::Json& j, const std::vector<std::string>& longLists) {
  // Builds the outer object by hand and leaves each value to dump(). An object without members
  // gives "{", a line break and "}".
  std::string out = "{\n";
  size_t k = 0;
  for (const auto& [key, value] : j.items()) {
    out += "  " + pq::Json(key).dump() + ": ";
    // An empty list fails this test and stays on its key's line as [].
    bool listed =
        value.is_array() && !value.empty() && std::find(longLists.begin(), longLists.end(), key) != longLists.end();
    if (listed) {
      out += "[\n";
      for (size_t i = 0; i < value.size(); ++i) out += "    " + value[i].dump() + (i + 1 < value.size() ? ",\n" : "\n");
      out += "  ]";
    } else {
      out += value.dump();
    }
    // k counts the members written, so the last one gets no comma, which JSON would reject.
    out += ++k < j.size() ? ",\n" : "\n";
  }
  return out + "}\n";
}

bool WriteFile(const fs::path& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a write that fails only at the end, as on a full disk, still
  // shows in the test below.
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Floats are written with the digits a float holds (1.4, not 1.399999976158142); they read
// back as the same float.
void TrimFloats(pq::Json& j) {
  // Integers and strings pass through untouched, and objects and arrays are walked down to their
  // numbers. 1.4f widened to double prints as 1.4 with seven digits, and stod gives the double
  // that dumps as 1.4.
  if (j.is_number_float()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", j.get<double>());
    j = std::stod(text);
  } else if (j.is_structured()) {
    for (auto& v : j) TrimFloats(v);
  }
}

}  // namespace

std::string LevelFiles::LevelText(const pq::Level& level) { return Layout(pq::LevelToJson(level), {"tiles", "goals"}); }

std::string LevelFiles::ConfigurationText(const pq::GameConfiguration& config) {
  pq::Json j = pq::GameConfigurationToJson(config);
  TrimFloats(j);
  return Layout(j, {"tileScoreOverrides", "resolutionOverrides"});
}

bool LevelFiles::Write(const std::string& dir, const std::vector<pq::Level>& levels,
                       const pq::GameConfiguration& config, std::string& error) {
  // With an error code the call reports instead of throwing, and a folder that already exists is
  // no error.
  std::error_code ec;
  fs::create_directories(fs::path(dir) / "Levels", ec);
  if (ec) {
    error = "cannot create " + (fs::path(dir) / "Levels").string() + ": " + ec.message();
    return false;
  }
  for (const pq::Level& level : levels)
    if (!WriteFile(fs::path(dir) / "Levels" / (std::to_string(level.id) + ".json"), LevelText(level), error))
      return false;
  return WriteFile(fs::path(dir) / "game_configuration.json", ConfigurationText(config), error);
}

bool LevelFiles::Read(const std::string& dir, int first, int last, std::vector<pq::Level>& levels,
                      pq::GameConfiguration& config, std::string& error) {
  pq::JsonSerializer serializer;
  auto configText = ReadFile(fs::path(dir) / "game_configuration.json");
  if (!configText) {
    error = "cannot read " + (fs::path(dir) / "game_configuration.json").string();
    return false;
  }
  auto c = serializer.Deserialize<pq::GameConfiguration>(*configText, "game_configuration");
  if (!c) {
    error = serializer.lastError();
    return false;
  }
  config = std::move(*c);
  // By now `config` is already replaced. If a level fails later, `levels` holds the ones before
  // it. With first > last the result is an empty list and success.
  levels.clear();
  for (int n = first; n <= last; ++n) {
    const std::string name = "Levels/" + std::to_string(n);
    auto text = ReadFile(fs::path(dir) / (name + ".json"));
    if (!text) {
      error = "cannot read " + (fs::path(dir) / (name + ".json")).string();
      return false;
    }
    auto level = serializer.Deserialize<pq::Level>(*text, name);
    if (!level) {
      error = serializer.lastError();
      return false;
    }
    levels.push_back(std::move(*level));
  }
  return true;
}

// Counting stops at the first gap: with 0, 1 and 3 present the result is 2.
int LevelFiles::Count(const std::string& dir) {
  int n = 0;
  while (fs::exists(fs::path(dir) / "Levels" / (std::to_string(n) + ".json"))) ++n;
  return n;
}

}  // namespace pqlevels

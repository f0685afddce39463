// The engine's persistent key/value preference store: integers, floats and strings kept in one
// SQLite file. Reads come from an in-memory copy; every Set/Delete is written through at once,
// so a value survives a crash of the process; Save() also folds the journal into the file.
// Until Open() is called (and again after Close()) the store lives in memory only.
// Main thread only. SQLite failures are logged and never thrown: the game keeps running on the
// in-memory copy and Save() retries writing it out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class PlayerPrefs {
 public:
  struct Entry {
    enum class Kind { Int, Float, String };
    std::string key;
    Kind kind = Kind::Int;
    int32_t i = 0;
    float f = 0;
    std::string s;
  };

  // Opens (creating directories and file as needed) the store in `file`, replacing any store
  // that is open. An unreadable or corrupt file is renamed aside ("<file>.corrupt-<time>") and
  // a fresh store is started; if the file cannot be used at all the store stays in memory.
  // ":memory:" starts an empty in-memory store.
  static void Open(const std::filesystem::path& file);
  // Closes the file (folding the journal in) and forgets its contents; the store is empty and
  // in memory afterwards.
  static void Close();
  // True while a store file is open (false for the in-memory store).
  static bool IsOpen();

  // A key holds one value of one kind; setting it under another kind replaces it.
  static void SetInt(std::string_view key, int32_t value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);
  // A missing key, or one holding another kind of value, yields `def`.
  static int32_t GetInt(std::string_view key, int32_t def = 0);
  static float GetFloat(std::string_view key, float def = 0);
  static std::string GetString(std::string_view key, std::string def = "");

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // The explicit flush: rewrites anything a failed write left out, then checkpoints the
  // journal into the main file.
  static void Save();

  // Every entry, sorted by key.
  static std::vector<Entry> All();
};

}  // namespace engine

#include "framework/PlayerPrefsDataMgr.h"

#include "engine/PlayerPrefs.h"

namespace pq {

// Constant-initialised: it exists before any code runs, so no start-up order can miss it.
constinit PlayerPrefsDataMgr PlayerPrefsDataMgr::instance_;

namespace {

// Offsets are applied modulo 2^32 so that values near the limits round-trip instead of
// overflowing.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void PlayerPrefsDataMgr::SaveInt(const std::string& key, int32_t value) {
  engine::PlayerPrefs::SetInt(key, WrapAdd(value, kIntOffset));
}

int32_t PlayerPrefsDataMgr::LoadInt(const std::string& key) {
  return WrapAdd(engine::PlayerPrefs::GetInt(key, 0), -kIntOffset);
}

void PlayerPrefsDataMgr::SaveFloat(const std::string& key, float value) {
  engine::PlayerPrefs::SetFloat(key, value + kFloatOffset);
}

float PlayerPrefsDataMgr::LoadFloat(const std::string& key) {
  return engine::PlayerPrefs::GetFloat(key, 0) - kFloatOffset;
}

void PlayerPrefsDataMgr::SaveString(const std::string& key, std::string_view value) {
  std::string stored(value);
  stored += kMarker;
  engine::PlayerPrefs::SetString(key, stored);
}

std::string PlayerPrefsDataMgr::LoadString(const std::string& key) {
  // Every occurrence goes, in one left-to-right pass, not just the trailing one.
  const std::string stored = engine::PlayerPrefs::GetString(key, "");
  std::string out;
  out.reserve(stored.size());
  std::size_t from = 0;
  for (std::size_t at; (at = stored.find(kMarker, from)) != std::string::npos; from = at + kMarker.size())
    out.append(stored, from, at - from);
  out.append(stored, from, std::string::npos);
  return out;
}

void PlayerPrefsDataMgr::SaveBool(const std::string& key, bool value) {
  engine::PlayerPrefs::SetInt(key, value ? 1 : 0);
}

bool PlayerPrefsDataMgr::LoadBool(const std::string& key) { return engine::PlayerPrefs::GetInt(key, 0) == 1; }

void PlayerPrefsDataMgr::SaveCount(const std::string& key, std::size_t count) {
  engine::PlayerPrefs::SetInt(key, static_cast<int32_t>(count));
}

int32_t PlayerPrefsDataMgr::LoadCount(const std::string& key) { return engine::PlayerPrefs::GetInt(key, 0); }

void PlayerPrefsDataMgr::Flush() { engine::PlayerPrefs::Save(); }

}  // namespace pq

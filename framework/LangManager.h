// Texts of the game's screens in the player's language. The language is the "Lang" preference
// (0 English, 1 Simplified Chinese, 2 Traditional Chinese), read again on every lookup, so a
// change made in the settings applies to the next text fetched. Reached through GetInstance();
// the table is built on first use and lives until the process ends. Main thread only.
// A change of language made through ChangeLang is announced as kLangChanged on the
// EventCenter, so that the texts on screen (ui/LangText) can fill themselves again.
#pragma once

#include <cstdint>
#include <string>

#include "framework/BaseManager.h"
#include "framework/LangDic.h"

namespace pq {

class LangManager : public BaseManager<LangManager> {
 public:
  // The current language code as stored; anything but 1 or 2 (a missing key reads negative)
  // means English.
  int32_t lang() const;

  // The text of `itemId` in the current language. An unknown key is a programming error and
  // throws std::out_of_range naming the key; there is no fallback text.
  std::string UpdateLang(int32_t itemId) const;

  // The event announced after the language has changed (no argument).
  static constexpr const char* kLangChanged = "LangChanged";

  // Stores `code` under "Lang" and announces kLangChanged.
  void ChangeLang(int32_t code) const;

  // The whole table, for tools that walk every text (font coverage, the automation driver).
  static const LangDic& Table();

  LangDic langDic;

 private:
  friend class BaseManager<LangManager>;
  LangManager() = default;
};

}  // namespace pq

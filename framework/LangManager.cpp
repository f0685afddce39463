/*
 * Looks a text up by key and picks its language from the stored preference on each call.
 */
#include "framework/LangManager.h"

#include <stdexcept>

#include "framework/EventCenter.h"
#include "framework/PlayerPrefsDataMgr.h"

namespace pq {

// A missing preference loads as 0 - 7919 = -7919, which lands in UpdateLang's default case.
int32_t LangManager::lang() const { return PlayerPrefsDataMgr::Instance().LoadValue<int32_t>("Lang"); }

std::string LangManager::UpdateLang(int32_t itemId) const {
  auto it = langDic.dic.find(itemId);
  if (it == langDic.dic.end()) {
    throw std::out_of_range("LangManager: no text for key " + std::to_string(itemId));
  }
  switch (lang()) {
    case 2:
      return it->second.tc;
    case 1:
      return it->second.zh;
    default:
      return it->second.en;
  }
}

void LangManager::ChangeLang(int32_t code) const {
  // Saved before the event, so a listener fetching its text again already reads the new code.
  PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code);
  EventCenter::GetInstance().EventTrigger(kLangChanged);
}

const LangDic& LangManager::Table() { return GetInstance().langDic; }

}  // namespace pq

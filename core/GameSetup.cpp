/*
 * Gives the automation driver a lookup into the language table, so it can ask for a text by id;
 * without a driver nothing happens.
 */
#include "core/GameSetup.h"

#include "engine/AutomationDriver.h"
#include "engine/Engine.h"
#include "framework/LangManager.h"

namespace pq {

void InstallGame(engine::Engine& engine, engine::AutomationDriver* driver) {
  if (!driver) return;
  driver->SetTextProvider([](int id, int lang) -> std::optional<std::string> {
    const LangDic& table = LangManager::Table();
    auto it = table.dic.find(id);
    if (it == table.dic.end()) return std::nullopt;
    if (lang < 0) return LangManager::GetInstance().UpdateLang(id);
    // 2 selects tc, 1 selects zh, and other non-negative values fall back to en.
    return lang == 2 ? it->second.tc : lang == 1 ? it->second.zh : it->second.en;
  });
}

}  // namespace pq

// LuckyPopupData: the lucky wheel as the last wheel list and spin left it: its items (the last
// one is the life prize), the day's spins, and what the last spin won. Owned by UserManager;
// a wheel list replaces it whole, a spin updates it in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/JsonManager.h"

namespace pq {

struct LuckyItem {
  std::int32_t id = 0;      // "itemId"
  std::int32_t number = 0;  // amount shown on the wheel
  std::int32_t type = 0;    // 1 coins, 2 diamonds, 4 lives: selects the icon
  std::optional<std::string> icon;
};

struct LuckyPopupData {
  std::vector<LuckyItem> luckyItems;
  std::int32_t maxCount = 0;      // spins allowed per day
  std::int32_t currentCount = 0;  // spins used today
  std::int32_t itemId = 0;        // item won by the last spin
  std::int32_t rewardNum = 0;     // amount won by the last spin
};

void to_json(Json& j, const LuckyItem& item);
void to_json(Json& j, const LuckyPopupData& data);

}  // namespace pq

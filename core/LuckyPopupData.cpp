/*
 * Writes the wheel's state as JSON, as UserManager::ToJson needs it; the items of luckyItems go
 * through the LuckyItem overload.
 */
#include "core/LuckyPopupData.h"

namespace pq {

void to_json(Json& j, const LuckyItem& item) {
  j = {{"id", item.id}, {"number", item.number}, {"type", item.type}, {"icon", item.icon}};
}

void to_json(Json& j, const LuckyPopupData& data) {
  j = {{"luckyItems", data.luckyItems},
       {"maxCount", data.maxCount},
       {"currentCount", data.currentCount},
       {"itemId", data.itemId},
       {"rewardNum", data.rewardNum}};
}

}  // namespace pq

/*
 * Computes each red dot from the player state and clocks passed in, testing a data pointer before
 * reading through it.
 */
#include "ui/HomeRedDots.h"

#include "core/UserManager.h"

namespace pq {

bool HomeRedDots::Account(const UserManager& um) { return um.status == 0; }

// With 3 of 5 spins counted, luckyCD 0 shows the dot and 1 hides it.
bool HomeRedDots::Lucky(const UserManager& um, int luckyCD) {
  return um.luckyPopupData && um.luckyPopupData->currentCount != um.luckyPopupData->maxCount && luckyCD < 1;
}

bool HomeRedDots::Shop(const UserManager& um) { return um.storeInfo && um.storeInfo->CheckShopRedDot(); }

bool HomeRedDots::Chest(const UserManager& um, int chestCD) { return chestCD < 1 && um.canChest; }

bool HomeRedDots::Task(const UserManager& um) { return um.allTask && um.allTask->CheckTaskRedDot(); }

}  // namespace pq

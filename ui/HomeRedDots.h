// The rules by which the home screen shows its five red dots, in the order of its list:
// account, lucky wheel, shop, chest, tasks. Each rule answers whether its dot shows for the
// given player state and clocks; the home scene re-evaluates one when its event fires.
#pragma once

#include <array>
#include <string>

namespace pq {

class UserManager;

class HomeRedDots {
 public:
  enum Position { kAccount = 0, kLucky = 1, kShop = 2, kChest = 3, kTask = 4 };
  // The event of each position.
  static constexpr std::array<const char*, 5> kEvents = {"CheckAccountRedDot", "CheckLuckyRedDot", "CheckShopRedDot",
                                                         "CheckChestRedDot", "CheckTaskRedDot"};

  // No account bound.
  static bool Account(const UserManager& um);
  // Spins left today and the wheel's pause is over; false before the wheel data arrived.
  static bool Lucky(const UserManager& um, int luckyCD);
  // The shop's own rule; false before the shop list arrived.
  static bool Shop(const UserManager& um);
  // The chest has cooled down and may be opened.
  static bool Chest(const UserManager& um, int chestCD);
  // Some task can be claimed (apply it after a fresh task list); false before one arrived.
  static bool Task(const UserManager& um);
};

}  // namespace pq

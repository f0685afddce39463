// CDTime: the two cool-down clocks of the home screen, in whole seconds of game time: the
// lucky wheel's pause between spins and the chest's cooling time. Lives on its own object
// "CDTime", kept across scene loads; reach it with CDTime::GetInstance().
#pragma once

#include <functional>

#include "framework/SingletonMono.h"

namespace pq {

class CDTime : public SingletonMono<CDTime> {
 public:
  int luckyCD = 0;  // seconds before the wheel can be spun again
  int chestCD = 0;  // seconds before the chest can be opened
  // Told whether the wheel may be spun: false on every second of its pause, true when the
  // pause is over. The root object sets it to keep the player state's canLucky; this layer
  // knows nothing of the player state.
  std::function<void(bool canSpin)> onLuckyChanged;

  // Starts (or restarts) the wheel pause at cd seconds.
  void CheckLuckyCD(int cd);
  // Starts (or restarts) the chest clock from the server's cooling time in milliseconds.
  void CheckChestCD(int cdMilliseconds);

 private:
  engine::Routine LuckyCountdown();
  engine::Routine ChestCountdown();
  engine::RoutineId luckyRoutine_ = 0;
  engine::RoutineId chestRoutine_ = 0;
};

}  // namespace pq

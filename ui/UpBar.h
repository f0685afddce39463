// UpBar: the top bar of the home screens on the object named "UpBar": lives with the time to
// the next life, coins and diamonds. It refreshes when it starts and, while it is enabled,
// whenever the player state is announced (UserManager::kStateChanged); nothing needs to find
// it. While lives are below the maximum it counts the server's recovery time down once a
// second and, when it runs out, asks the server for the new life state (refreshLife).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "ui/AnimatedButton.h"

namespace engine {
class Tween;
namespace ui {
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class UserManager;

class UpBar : public engine::Component {
 public:
  // Asks the server for the life state; `done` runs once the reply is stored in the player
  // state. Empty: the root object's UpdateLife.
  using LifeRefresher = std::function<void(std::function<void(int)> done)>;

  engine::ui::Text* liveNum = nullptr;
  engine::ui::Text* liveTime = nullptr;  // "mm:ss" or "Full"
  // Dimmed by a canvas group on it while lives are full. Animated, as the "+" buttons: the
  // shop takes frames to load, so its "already open" check alone lets a double tap open two.
  AnimatedButton* liveBtn = nullptr;
  engine::ui::Text* goldNum = nullptr;
  engine::ui::Text* diamondNum = nullptr;
  // The player state; taken from the root object when the bar starts (kept as given when
  // there is no root, as in tools and tests).
  std::shared_ptr<UserManager> userManager;
  LifeRefresher refreshLife;

  std::int32_t nextRecoveryCountDown = 0;  // milliseconds to the next life, as counted here
  std::int32_t secCountDown = 0;
  std::int32_t minutes = 0;
  std::int32_t seconds = 0;
  std::string showTime;
  bool isUpdateLife = false;  // the countdown is running

  // Shows the three numbers (counting up from 0 over 0.5 s) and the life state.
  void UpdateUpBar();
  // "Full" with a dimmed, inactive lives button, or the countdown.
  void UpdateLife();
  engine::Routine ReadyUpdateLife();
  // Opens the shop on the "LevelScene" host unless a shop is open already.
  void OnSkipShop();

 protected:
  void OnEnable() override;
  void Start() override;
  // The countdown routine stops with the object; a later UpdateLife starts it again.
  void OnDisable() override;

 private:
  void OnUserStateChanged();
  void CountUp(engine::ui::Text* label, int to);
  void RequestLife(std::function<void(int)> done);
  std::vector<std::shared_ptr<engine::Tween>> counters_;
  std::uint64_t lifeAskedInFrame_ = 0;  // the frame of the last life request (0: none yet)
  // The numbers the last refresh counted up to: an announcement that changes none of them
  // does not start the count again.
  struct Shown {
    int life = -1, gold = -1, diamonds = -1;
    bool operator==(const Shown&) const = default;
  };
  Shown shown_;
};

// The top bar's layout: "UpBar", 153 units high across the top of `parent` (the safe-area
// root), with the lives, coins and diamonds; every part of it opens the shop.
engine::GameObject* BuildUpBar(engine::GameObject* parent);

}  // namespace pq

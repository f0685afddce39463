// LevelGoalsPopup ("Popups/LevelGoalsPopup"): shows the level's goals when the match-3 scene
// has built the board, then closes itself after 2.4 seconds. Play starts on the match-3
// scene that opened it when it closes (also when closed early). The scene calls SetGoals in
// its opened callback.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/Goal.h"
#include "ui/Popup.h"

namespace pq {

class LevelGoalsPopup : public Popup {
 public:
  void OnBack() override {}  // it closes itself as a step of the level
  static constexpr float kShowSeconds = 2.4f;

  std::shared_ptr<engine::Sprite> girlAvatarSprite, boyAvatarSprite;
  engine::Handle<engine::ui::Image> avatarImage;
  engine::Handle<engine::GameObject> goalGroup;
  std::string goalTemplate;                              // the goal entry's template path
  engine::Handle<engine::GameObject> goalHeadline;       // shown over the collect goals
  engine::Handle<engine::GameObject> scoreGoalHeadline;  // shown over a score goal
  engine::Handle<engine::ui::Text> scoreGoalAmountText;
  engine::Handle<engine::ui::Text> goalHeadLine;  // "Your Goal"
  engine::Handle<engine::GameObject> dark;

  // One entry per collect goal; the score goal's headline instead of the goals' when the
  // list has a score goal.
  void SetGoals(const std::vector<std::shared_ptr<Goal>>& goals);

 protected:
  void Awake() override;
  void Start() override;

 private:
  engine::Routine CloseAndStart();
};

}  // namespace pq

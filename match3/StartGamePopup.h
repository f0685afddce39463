// StartGamePopup ("Popups/StartGamePopup"): the start screen of a level, offered from the
// home scene. It shows the level's number, its collect goals and score goal, and the lives
// one play costs; Play pays the lives through the server and changes to the match-3 scene
// named by the SceneTransition beside it. The opener calls LoadLevelData once it is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Sprite.h"
#include "engine/ui/Text.h"
#include "match3/GoalUiElement.h"
#include "ui/Popup.h"

namespace pq {

class StartGamePopup : public Popup {
 public:

  engine::Handle<engine::ui::Text> levelText;
  std::shared_ptr<engine::Sprite> enabledStarSprite;
  std::string goalPrefab = GoalUiElement::kTemplate;  // the goal entry copied per goal
  engine::Handle<engine::GameObject> goalGroup;
  engine::Handle<engine::GameObject> scoreGoalIcon;  // fills the goal row of a level with only a score goal
  engine::Handle<engine::ui::Text> scoreGoalTitleText;
  engine::Handle<engine::ui::Text> scoreGoalAmountText;
  engine::Handle<engine::GameObject> dark;
  engine::Handle<engine::ui::Text> lessLiveNum;  // "-" and the lives a play costs
  engine::Handle<engine::ui::Text> playText;
  int32_t numLevel = 0;  // the level file shown

  // The level file of a level number: levelNum mod 225, never negative.
  static int32_t LevelFile(int32_t levelNum);
  // Fills the popup for the player's level `levelNum`; false when its file cannot be loaded.
  bool LoadLevelData(int32_t levelNum);
  void OnPlayButtonPressed();
  void OnCloseButtonPressed();

 protected:
  void Awake() override;
};

}  // namespace pq

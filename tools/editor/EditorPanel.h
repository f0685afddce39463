// EditorPanel: the level editor's panel under the board: the paint tools and mirror modes,
// the board size, the level's settings (limit, penalty, colours in play, collectable chance,
// star thresholds, booster award, boosters offered, goals), undo, redo, save, play and the
// bot trial; while playing, the play's limit, score, goals and result with restart, step
// back and the way back to editing; while trying, the trial's area (a TrialPanel) with its
// Cancel and the way back to editing. Every button calls the scene (EditorScene); Refresh shows
// the scene's state again. Texts come from the language table.
//
// Lifetime: a component of the panel's object in the editor scene; it only holds handles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace pqeditor {

class EditorScene;

class EditorPanel : public engine::Component {
 public:
  // Builds the panel under `parent` (the canvas's safe area) for `scene`.
  static EditorPanel* Build(engine::GameObject* parent, EditorScene* scene);
  void Refresh(EditorScene& scene);

  // The area the bot trial draws in (its TrialPanel goes on this object): in Trial mode it
  // takes the board's part of the window too, so that its tables read at a useful size.
  engine::Handle<engine::GameObject> trialArea;

 private:
  struct Stepper {
    engine::Handle<engine::ui::Text> value;
  };
  engine::Handle<engine::GameObject> editGroup, playGroup, trialGroup, cancelButton, trialEditButton, frame;
  engine::Handle<engine::ui::Text> levelLabel, notice, mirrorLabel, limitKind, awardLabel;
  engine::Handle<engine::ui::Image> toolMark, awardIcon, addKindIcon;
  std::vector<engine::Handle<engine::GameObject>> toolButtons;
  Stepper width, height, limit, penalty, chance, score1, score2, score3;
  std::array<engine::Handle<engine::ui::Image>, 6> colours;
  std::array<engine::Handle<engine::ui::Image>, 4> offered;
  struct GoalRow {
    engine::Handle<engine::GameObject> group;
    engine::Handle<engine::ui::Image> icon;
    engine::Handle<engine::ui::Text> value;
  };
  std::array<GoalRow, 3> goals;
  int32_t addKind = 0;  // the goal kind "Add goal" adds (kGoalKinds)
  engine::Handle<engine::ui::Text> playLimit, playScore, playOutcome;
  std::array<GoalRow, 4> playGoals;                            // each goal's icon and progress during a play
  std::array<engine::Handle<engine::ui::Image>, 3> playStars;  // the stars of a won play

  friend struct PanelBuilder;
};

}  // namespace pqeditor

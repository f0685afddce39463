// GoalUiElement: one goal entry (icon and the amount still missing, a tick when reached or a
// cross when failed). The game screen's goal row holds one per goal; the start, goals and
// end-of-level popups show copies.
//
// There is no object cloning in the engine, so a copy is made again from the entry's
// template (`templatePath`) and given the same goal and progress (CopyTo).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/GameState.h"
#include "match3/Goal.h"

namespace pq {

class GoalUiElement : public engine::Component {
 public:
  // The template every goal entry is made from.
  static constexpr const char* kTemplate = "Match3/GoalUiElement";

  engine::Handle<engine::ui::Image> image;
  engine::Handle<engine::ui::Text> amountText;
  engine::Handle<engine::ui::Image> tickImage, crossImage;
  engine::Handle<engine::GameObject> shineParticles, starParticles;

  std::shared_ptr<Goal> currentGoal;
  int32_t targetAmount = 0;
  int32_t currentAmount = 0;
  std::string templatePath = kTemplate;  // the template this entry was made from

  bool isCompleted() const { return isCompleted_; }

  // Shows a collect goal (icon "Game/<type name>", the amount); other goals leave it empty.
  virtual void Fill(std::shared_ptr<Goal> goal);
  // Follows the state's count for the goal; ticks it and plays "ReachedGoal" when reached.
  virtual void UpdateGoal(const GameState& state);
  // True: the tick (amount hidden, effects played); false: the cross.
  void SetCompletedTick(bool completed);

  // A new entry under `parent` showing the same goal and progress (no tick yet), or nullptr
  // when the template is missing.
  GoalUiElement* CopyTo(engine::GameObject* parent) const;

  // The count the state holds for a collect goal's kind (0 for other goals).
  static int32_t Reached(const Goal& goal, const GameState& state);

 protected:
  void Awake() override;

 private:
  bool isCompleted_ = false;
};

}  // namespace pq

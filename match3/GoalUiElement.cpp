/*
 * Runs one goal entry from filling to completion. Fill stores the goal and its target, UpdateGoal
 * then compares the state's count with that target and rewrites the missing amount, and
 * SetCompletedTick swaps the amount for the tick once the two meet. currentAmount and targetAmount
 * carry the progress between calls, so UpdateGoal does nothing until Fill has set a goal. CopyTo
 * repeats Fill on a fresh instance and carries the progress over.
 */
#include "match3/GoalUiElement.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "match3/TileTypes.h"
#include "scenes/SoundManager.h"
#include "ui/Animator.h"

namespace pq {

namespace {

// Starts an effect object: shown, and its "Play" animation when it has one.
void PlayEffect(engine::GameObject* fx) {
  if (!fx) return;
  fx->SetActive(true);
  if (auto* animator = fx->GetComponent<Animator>()) animator->Play("Play");
}

void Show(engine::ui::Graphic* g, bool on) {
  if (g) g->gameObject()->SetActive(on);
}

}  // namespace

void GoalUiElement::Awake() {
  Show(tickImage.get(), false);
  Show(crossImage.get(), false);
}

void GoalUiElement::Fill(std::shared_ptr<Goal> goal) {
  currentGoal = goal;
  std::string typeName;
  int32_t amount = 0;
  if (auto* block = dynamic_cast<const CollectBlockGoal*>(goal.get())) {
    typeName = EnumName(block->blockType);
    amount = block->amount;
  } else if (auto* blocker = dynamic_cast<const CollectBlockerGoal*>(goal.get())) {
    typeName = EnumName(blocker->blockerType);
    amount = blocker->amount;
  } else {
    // On a fresh entry targetAmount stays at 0 here, equal to currentAmount, so UpdateGoal returns
    // at once for such goals.
    return;
  }
  if (auto* icon = image.get()) icon->sprite = engine::Engine::current().resources().LoadSprite("Game/" + typeName);
  targetAmount = amount;
  if (auto* text = amountText.get()) text->text = std::to_string(targetAmount);
}

int32_t GoalUiElement::Reached(const Goal& goal, const GameState& state) {
  const int32_t* n = nullptr;
  if (auto* block = dynamic_cast<const CollectBlockGoal*>(&goal))
    n = state.collectedBlocks.Find(block->blockType);
  else if (auto* blocker = dynamic_cast<const CollectBlockerGoal*>(&goal))
    n = state.collectedBlockers.Find(blocker->blockerType);
  return n ? *n : 0;
}

void GoalUiElement::UpdateGoal(const GameState& state) {
  // Equal amounts also mark a goal already reached, so later updates do not repeat the tick and
  // the sound.
  if (!currentGoal || currentAmount == targetAmount) return;
  const int32_t reached = Reached(*currentGoal, state);
  if (reached == currentAmount) return;
  // The cap makes the equality test below hold on overshoot: with a target of 20, a count going
  // from 18 to 23 is stored as 20.
  currentAmount = std::min(reached, targetAmount);
  if (currentAmount == targetAmount) {
    SetCompletedTick(true);
    if (SoundManager* sounds = SoundManager::instance.get()) sounds->PlaySound("ReachedGoal", false);
    return;
  }
  engine::ui::Text* text = amountText.get();
  if (!text) return;
  text->text = std::to_string(targetAmount - currentAmount);
  if (text->gameObject()->activeInHierarchy())
    if (auto* animator = text->GetComponent<Animator>()) animator->SetTrigger("GoalAchieved");
}

void GoalUiElement::SetCompletedTick(bool completed) {
  isCompleted_ = completed;
  if (completed) {
    Show(amountText.get(), false);
    if (auto* tick = tickImage.get()) {
      tick->gameObject()->SetActive(true);  // its animator's default state plays on enable
    }
    PlayEffect(shineParticles.get());
    PlayEffect(starParticles.get());
  } else {
    Show(crossImage.get(), true);
  }
}

GoalUiElement* GoalUiElement::CopyTo(engine::GameObject* parent) const {
  engine::GameObject* go = engine::Engine::current().resources().Instantiate(templatePath, parent);
  auto* copy = go ? go->GetComponent<GoalUiElement>() : nullptr;
  if (!copy) return nullptr;
  copy->templatePath = templatePath;
  // Fill writes the full target, so the shown text is copied afterwards: with 12 of 20 collected,
  // "20" is replaced by "8".
  copy->Fill(currentGoal);
  copy->currentAmount = currentAmount;
  if (auto* mine = amountText.get())
    if (auto* theirs = copy->amountText.get()) theirs->text = mine->text;
  return copy;
}

}  // namespace pq

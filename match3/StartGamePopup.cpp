/*
 * Fills a level's start screen from its JSON file and turns a press of play into a started game.
 * Awake sets the texts that do not depend on the level; LoadLevelData then adds the number, goals
 * and target score, and hands that score to the game root. Play compares the player's lives with
 * the cost, then lets the services start the game and changes scene from their callback.
 */
#include "match3/StartGamePopup.h"

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "framework/LangManager.h"
#include "match3/FileUtils.h"
#include "match3/Level.h"
#include "match3/Match3Services.h"
#include "scenes/SceneTransition.h"
#include "scenes/Transition.h"
#include "ui/SceneBase.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

void SetText(const engine::Handle<engine::ui::Text>& label, const std::string& text) {
  if (engine::ui::Text* t = label.get()) t->text = text;
}

}  // namespace

int32_t StartGamePopup::LevelFile(int32_t levelNum) { return FileUtils::LevelFileOf(levelNum); }

void StartGamePopup::Awake() {
  if (auto user = Match3Services::Current().userManager())
    SetText(lessLiveNum, "-" + std::to_string(user->lessPhysical));
  uikit::Localize(playText.get(), 1121);
  uikit::Localize(scoreGoalTitleText.get(), 1144);
}

bool StartGamePopup::LoadLevelData(int32_t levelNum) {
  numLevel = LevelFile(levelNum);
  JsonSerializer serializer;
  std::optional<Level> level = FileUtils::LoadJsonFile<Level>(serializer, "Levels/" + std::to_string(numLevel));
  if (!level) return false;
  // The label keeps the player's number while the file number wraps: level 230 loads file 5 but
  // still reads 230.
  uikit::Localize(levelText.get(), [levelNum] {
    return LangManager::GetInstance().UpdateLang(1151) + std::to_string(levelNum);
  });  // "Level "
  bool collects = false;
  if (engine::GameObject* group = goalGroup.get()) {
    engine::Resources& resources = engine::Engine::current().resources();
    for (const std::shared_ptr<Goal>& goal : level->goals) {
      // The score goal has its own line; only collect goals get an entry.
      if (!dynamic_cast<const CollectBlockGoal*>(goal.get()) && !dynamic_cast<const CollectBlockerGoal*>(goal.get()))
        continue;
      engine::GameObject* entry = resources.Instantiate(goalPrefab, group);
      if (GoalUiElement* element = entry ? entry->GetComponent<GoalUiElement>() : nullptr) element->Fill(goal);
      collects = true;
    }
  }
  // Hidden as soon as one collect goal was found; shown too when goalGroup is missing, as no goal
  // is looked at then.
  if (engine::GameObject* icon = scoreGoalIcon.get()) icon->SetActive(!collects);
  SetText(scoreGoalAmountText, std::to_string(level->score1));
  // The match-3 screen's score-goal label reads it from the root.
  if (GameRoot* root = GameRoot::Instance) root->scoreGoal = level->score1;
  return true;
}

void StartGamePopup::OnPlayButtonPressed() {
  Match3Services& services = Match3Services::Current();
  auto user = services.userManager();
  if (!user) return;
  // Lives equal to the cost are enough: with a cost of 5, 5 lives go on and 4 open the purchase
  // popup.
  if (user->life < user->lessPhysical) {
    if (SceneBase* scene = parentScene.get()) scene->OpenPopup<Popup>("Popups/BuyLivesPopup");
    return;
  }
  // The callback may run after this popup is gone, so it holds a handle and checks it.
  auto transition = engine::MakeHandle(GetComponent<SceneTransition>());
  services.StartGame([transition] {
    if (SceneTransition* t = transition.get()) Transition::LoadLevel(t->scene, t->duration, t->color);
  });
}

void StartGamePopup::OnCloseButtonPressed() { Close(); }

}  // namespace pq

/*
 * Builds the start popup as a tree of UI objects and registers the builder under the path that
 * LevelEntry opens. The builder only lays out and wires: it creates the parts, hands the popup
 * component handles to them, and leaves texts empty or at a placeholder for later filling. Play
 * and close call back into the popup, and the scene change is prepared on the same root object.
 */
#include "match3/LevelEntryTemplates.h"

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/Match3Registry.h"
#include "match3/StartGamePopup.h"
#include "match3/TemplateHelpers.h"
#include "scenes/SceneTransition.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;

GameObject* BuildStartGamePopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("StartGamePopup", parent, {900, 1180});
  auto* popup = shell.root->AddComponent<StartGamePopup>();
  // Where Play goes: the match-3 scene, through a short fade to black.
  auto* transition = shell.root->AddComponent<SceneTransition>();
  // Only configured here; nothing in this builder starts the transition.
  transition->scene = kMatch3SceneName;
  transition->duration = 1;
  transition->color = engine::Color::black();
  popup->dark = shell.dim->handle();
  GameObject* w = shell.window;
  popup->enabledStarSprite = engine::Engine::current().resources().LoadSprite("Icons/Star");

  // Offsets count from the anchor: {0.5, 1} is the middle of the window's top edge, so -80 places
  // the text 80 below it.
  auto* level = uikit::AddText("LevelText", w, "", 64, {0.5f, 1}, {0, -80}, {700, 100}, uikit::kTitle);
  level->bold = true;
  popup->levelText = engine::MakeHandle(level);

  GameObject* goals = uikit::Group("GoalGroup", w, {0.5f, 0.5f}, {0, 200}, {760, 170});
  auto* layout = goals->AddComponent<engine::ui::HorizontalLayoutGroup>();
  layout->childAlignment = engine::ui::TextAnchor::MiddleCenter;
  // Without forced expansion, a few entries stay together in the middle, 24 apart, instead of
  // being spread over the whole 760 of the row.
  layout->childForceExpandWidth = false;
  layout->childForceExpandHeight = false;
  layout->spacing = 24;
  popup->goalGroup = goals->handle();
  // A level of only a score goal shows a big star where the goal entries would be.
  engine::ui::Image* star = uikit::AddImage("ScoreGoalIcon", w, "Icons/Star", {0.5f, 0.5f}, {0, 210}, {250, 250});
  star->raycastTarget = false;
  // Starts hidden because it covers the same spot as the goal row; the popup gets a handle so that
  // it can switch the star on.
  star->gameObject()->SetActive(false);
  popup->scoreGoalIcon = star->gameObject()->handle();

  // Title and amount meet near the middle: the right-aligned title ends at -120 + 240 = 120 and
  // the left-aligned amount starts at 260 - 120 = 140, so they read as one line with a gap of 20.
  popup->scoreGoalTitleText =
      engine::MakeHandle(uikit::AddText("ScoreGoalTitleText", w, "", 46, {0.5f, 0.5f}, {-120, 10}, {480, 80},
                                        uikit::kInk, engine::ui::TextAnchor::MiddleRight));
  auto* amount = uikit::AddText("ScoreGoalAmountText", w, "0", 54, {0.5f, 0.5f}, {260, 10}, {240, 80}, uikit::kInk,
                                engine::ui::TextAnchor::MiddleLeft);
  amount->bold = true;
  popup->scoreGoalAmountText = engine::MakeHandle(amount);

  // What a play costs.
  GameObject* cost = uikit::Group("LiveCost", w, {0.5f, 0.5f}, {0, -130}, {300, 100});
  uikit::AddImage("Icon", cost, "Icons/Life", {0, 0.5f}, {70, 0}, {90, 84})->raycastTarget = false;
  popup->lessLiveNum = engine::MakeHandle(uikit::AddText("LessLiveNum", cost, "", 54, {0, 0.5f}, {210, 0}, {160, 90},
                                                         uikit::kInk, engine::ui::TextAnchor::MiddleLeft));

  // Animated: two quick taps pay the lives and start the level once.
  AnimatedButton* play = uikit::AddAnimatedButton("PlayBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 150}, {480, 170},
                                                  On(popup, &StartGamePopup::OnPlayButtonPressed));
  popup->playText = engine::MakeHandle(uikit::AddLabel(play, "", 72));
  uikit::AddCloseButton(w, On(popup, &StartGamePopup::OnCloseButtonPressed));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

void RegisterLevelEntryTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/StartGamePopup", BuildStartGamePopup);
}

}  // namespace pq

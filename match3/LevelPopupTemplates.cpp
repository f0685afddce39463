/*
 * Builds the level's popups and the goal entry in code, one builder per template, and registers
 * each builder under a path. The popup builders share one pattern: make a shell, put the popup
 * component on its root, add widgets to the window, give the component handles to the parts it
 * works with, and add the animator last. Texts that depend on play stay empty for the component to
 * fill. Goal rows start empty as well; LevelGoalsPopup fills its row with instances of the goal
 * entry template.
 */
#include "match3/LevelPopupTemplates.h"

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "match3/BoosterAwardPopup.h"
#include "match3/BuyBoostersPopup.h"
#include "match3/EndGamePopup.h"
#include "match3/ExitGamePopup.h"
#include "match3/GoalUiElement.h"
#include "match3/InGameSettingsPopup.h"
#include "match3/LevelGoalsPopup.h"
#include "match3/LosePopup.h"
#include "match3/RegenLevelPopup.h"
#include "match3/TemplateHelpers.h"
#include "scenes/SpriteSwapper.h"
#include "ui/AnimatedButton.h"
#include "ui/Animator.h"
#include "ui/UiKit.h"

namespace pq {

using engine::GameObject;
using engine::Vec2;

// Stays outside the unnamed namespace, so other source files can link to it. The row comes back
// empty and centred. Its callers here make it 760 wide: four entries of 150 with gaps of 20 take
// 660, while a fifth would need 830 and run over.
GameObject* AddGoalGroup(GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject* row = uikit::Group("GoalGroup", parent, anchor, pos, size);
  auto* layout = row->AddComponent<engine::ui::HorizontalLayoutGroup>();
  layout->spacing = 20;
  layout->childAlignment = engine::ui::TextAnchor::MiddleCenter;
  layout->childForceExpandWidth = false;
  layout->childForceExpandHeight = false;
  return row;
}

namespace {

// ---- the purchase popup ----

GameObject* BuildBuyBoostersPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("BuyBoostersPopup", parent, {860, 1040});
  auto* popup = shell.root->AddComponent<BuyBoostersPopup>();
  GameObject* w = shell.window;
  engine::Resources& res = engine::Engine::current().resources();
  // The indexes rely on the order of kBoosterSprites: horizontal bomb, vertical bomb, dynamite,
  // colour bomb. Reordering that table would give the popup the wrong pictures without any compile
  // error.
  popup->horizontalBombSprite = res.LoadSprite(kBoosterSprites[0]);
  popup->verticalBombSprite = res.LoadSprite(kBoosterSprites[1]);
  popup->dynamiteSprite = res.LoadSprite(kBoosterSprites[2]);
  popup->colorBombSprite = res.LoadSprite(kBoosterSprites[3]);

  auto* name = uikit::AddText("BoosterName", w, "", 58, {0.5f, 1}, {0, -80}, {700, 96}, uikit::kTitle);
  name->bold = true;
  popup->boosterNameText = engine::MakeHandle(name);
  // The first booster's picture is only a starting value; the popup holds this handle and all four
  // sprites, so it can show another one.
  auto* image = uikit::AddImage("BoosterImage", w, kBoosterSprites[0], {0.5f, 1}, {0, -290}, {240, 240});
  image->raycastTarget = false;
  image->preserveAspect = true;
  popup->boosterImage = engine::MakeHandle(image);
  // Sits over the lower right corner of the booster picture, which reaches 120 to the right and
  // down to -410; this label spans 110 to 230 across and is centred at -380.
  popup->propNumText = engine::MakeHandle(uikit::AddText("PropNum", w, "x1", 46, {0.5f, 1}, {170, -380}, {120, 70}));
  popup->boosterDescriptionText =
      engine::MakeHandle(uikit::AddText("BoosterDescription", w, "", 40, {0.5f, 0.5f}, {0, 10}, {740, 150}));

  // What the player has, and what one costs.
  GameObject* owned = uikit::Group("Diamonds", w, {0.5f, 0}, {0, 370}, {400, 90});
  uikit::AddImage("Icon", owned, "Icons/Diamond", {0, 0.5f}, {60, 0}, {97, 77})->raycastTarget = false;
  popup->diamondNum = engine::MakeHandle(uikit::AddText("DiamondNum", owned, "", 48, {0, 0.5f}, {250, 0}, {260, 80},
                                                        uikit::kInk, engine::ui::TextAnchor::MiddleLeft));
  // The price at the left, the caption at the right, both clear of the button's rounded ends.
  AnimatedButton* buy = uikit::AddAnimatedButton("BuyBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 150}, {520, 150});
  popup->buyBtn = engine::MakeHandle(buy);
  GameObject* price = buy->gameObject();
  uikit::AddImage("PriceIcon", price, "Icons/Diamond", {0, 0.5f}, {85, 4}, {70, 56})->raycastTarget = false;
  // Measured from the button's left edge, the icon covers 50 to 120, this text 140 to 220 and the
  // caption 250 to 470 of the 520. A price too wide for its 80 would run towards the caption.
  auto* cost = uikit::AddText("BoosterCost", price, "", 50, {0, 0.5f}, {180, 4}, {80, 80}, uikit::kLabel,
                              engine::ui::TextAnchor::MiddleLeft);
  cost->bold = true;
  cost->raycastTarget = false;
  popup->boosterCostText = engine::MakeHandle(cost);
  auto* label = uikit::AddLangText("BuyText", price, 1102, 40, {1, 0.5f}, {-160, 4}, {220, 80}, uikit::kLabel);
  label->raycastTarget = false;
  GameObject* coins = engine::ui::CreateUiObject("CoinParticles", w);
  coins->SetActive(false);
  popup->coinParticles = coins->handle();

  // The close callback keeps a handle rather than the raw pointer, so a tap that arrives after the
  // popup is destroyed does nothing.
  auto handle = engine::MakeHandle(popup);
  uikit::AddCloseButton(w, [handle] {
    if (BuyBoostersPopup* p = handle.get()) p->Close();
  });
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// ---- goal entries and the level's other popups ----

// A burst over a reached goal: a picture that grows and fades when played.
GameObject* AddGoalEffect(const std::string& name, GameObject* parent, const std::string& sprite, float size,
                          float endScale) {
  engine::ui::Image* image = uikit::AddImage(name, parent, sprite, {0.5f, 0.5f}, {0, 0}, {size, size});
  image->raycastTarget = false;
  // Hidden through its alpha and not by deactivating the object, so the animator on it stays
  // active and can be played at any time.
  image->SetAlpha(0);
  auto* animator = image->gameObject()->AddComponent<Animator>();
  auto graphic = engine::MakeHandle(image);
  // Each play first resets scale and alpha, so a repeated burst starts from the same look as the
  // first. Growth and fade share the same 0.6 seconds, so the picture vanishes just as it reaches
  // full size. A size of 150 with an endScale of 1.6 grows from 60 to 240. The graphic is reached
  // through a handle, and the state does nothing once it is gone.
  animator->states["Play"] = [graphic, endScale](GameObject& g) {
    engine::ui::Image* i = graphic.get();
    if (!i) return;
    g.transform.localScale = {0.4f, 0.4f, 1};
    i->SetAlpha(1);
    engine::TweenScale(&g, endScale, 0.6f);
    engine::ui::TweenFade(i, 0, 0.6f);
  };
  return image->gameObject();
}

// Builds one goal entry: the icon, the amount left of it to show, the marks for reached and
// missed, and two bursts. Amount, tick and cross share the lower right corner, and nothing here
// hides any of them, so choosing which one shows is left to the GoalUiElement component.
GameObject* BuildGoalUiElement(GameObject* parent) {
  GameObject* root = engine::ui::CreateUiObject("GoalUiElement", parent);
  engine::ui::RectOf(root)->sizeDelta = {150, 150};
  auto* entry = root->AddComponent<GoalUiElement>();
  // Records the path the entry was made from. LevelGoalsPopup sets it again after instantiating,
  // with the path it used itself.
  entry->templatePath = GoalUiElement::kTemplate;
  entry->shineParticles = AddGoalEffect("ShineParticles", root, "Board/CellLight", 150, 1.6f)->handle();
  auto* icon = uikit::AddImage("Image", root, "", {0.5f, 0.5f}, {0, 10}, {110, 110});
  icon->raycastTarget = false;
  icon->preserveAspect = true;
  entry->image = engine::MakeHandle(icon);
  auto* amount = uikit::AddText("AmountText", root, "", 44, {1, 0}, {-30, 22}, {90, 56}, uikit::kInk);
  amount->bold = true;
  amount->raycastTarget = false;
  auto* pop = amount->gameObject()->AddComponent<Animator>();
  // Swells to 1.35 and settles back within 0.25 seconds. Ending on exactly 1 keeps repeated plays
  // from adding up to a larger text.
  pop->states["GoalAchieved"] = [](GameObject& g) {
    auto seq = engine::MakeSequence(&g);
    seq->Append(engine::TweenScale(&g, 1.35f, 0.1f));
    seq->Append(engine::TweenScale(&g, 1.0f, 0.15f));
  };
  entry->amountText = engine::MakeHandle(amount);
  auto* tick = uikit::AddImage("TickImage", root, "Game/Tick", {1, 0}, {-30, 28}, {64, 64});
  tick->raycastTarget = false;
  auto* tickAnimator = tick->gameObject()->AddComponent<Animator>();
  // Grows from a fifth of its size; the OutBack curve overshoots full size briefly before it
  // settles at 1.
  tickAnimator->states["Show"] = [](GameObject& g) {
    g.transform.localScale = {0.2f, 0.2f, 1};
    engine::TweenScale(&g, 1.0f, 0.3f).SetEase(engine::Ease::OutBack);
  };
  // Only the tick names a default state. The bursts and the amount leave it unset and wait for a
  // state to be played by name.
  tickAnimator->defaultState = "Show";
  entry->tickImage = engine::MakeHandle(tick);
  auto* cross = uikit::AddImage("CrossImage", root, "Game/Cross", {1, 0}, {-30, 28}, {64, 64});
  cross->raycastTarget = false;
  entry->crossImage = engine::MakeHandle(cross);
  entry->starParticles = AddGoalEffect("StarParticles", root, "Icons/Star", 70, 2.2f)->handle();
  return root;
}

GameObject* BuildLevelGoalsPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("LevelGoalsPopup", parent, {860, 760});
  auto* popup = shell.root->AddComponent<LevelGoalsPopup>();
  GameObject* w = shell.window;
  engine::Resources& res = engine::Engine::current().resources();
  popup->dark = shell.dim->handle();
  popup->girlAvatarSprite = res.LoadSprite("Game/AvatarGirl");
  popup->boyAvatarSprite = res.LoadSprite("Game/AvatarBoy");
  // Straddles the window's top edge: centred 20 above it and 220 high, it reaches 90 down into the
  // window, which leaves 15 before the title's box begins at -105.
  auto* avatar = uikit::AddImage("Avatar", w, "", {0.5f, 1}, {0, 20}, {220, 220});
  avatar->raycastTarget = false;
  popup->avatarImage = engine::MakeHandle(avatar);
  auto* title = uikit::AddText("GoalHeadLine", w, "", 58, {0.5f, 1}, {0, -150}, {700, 90}, uikit::kTitle);
  title->bold = true;
  popup->goalHeadLine = engine::MakeHandle(title);
  GameObject* goals = uikit::Group("GoalHeadline", w, {0.5f, 0.5f}, {0, -40}, {760, 260});
  popup->goalHeadline = goals->handle();
  // The row is a child of the headline group, so switching that group off takes the goal entries
  // with it. Moving the row out to the window would leave it visible behind a score goal.
  popup->goalGroup = AddGoalGroup(goals, {0.5f, 0.5f}, {0, 0}, {760, 160})->handle();
  popup->goalTemplate = GoalUiElement::kTemplate;
  // Only one of the two headlines shows (a score goal hides the goal row), so both take the middle.
  GameObject* score = uikit::Group("ScoreGoalHeadline", w, {0.5f, 0.5f}, {0, -40}, {760, 110});
  popup->scoreGoalHeadline = score->handle();
  uikit::AddLangText("ScoreGoalTitle", score, 1144, 44, {0.5f, 0.5f}, {-110, 0}, {440, 90}, uikit::kInk,
                     engine::ui::TextAnchor::MiddleRight);
  // Starts at 250 - 120 = 130, just 20 past the right edge of the title at -110 + 220 = 110. The
  // facing alignments keep caption and number together whatever their lengths.
  auto* amount = uikit::AddText("ScoreGoalAmount", score, "", 52, {0.5f, 0.5f}, {250, 0}, {240, 90}, uikit::kTitle,
                                engine::ui::TextAnchor::MiddleLeft);
  amount->bold = true;
  popup->scoreGoalAmountText = engine::MakeHandle(amount);
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

GameObject* BuildLosePopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("LosePopup", parent, {860, 1000});
  auto* popup = shell.root->AddComponent<LosePopup>();
  GameObject* w = shell.window;
  auto* level = uikit::AddText("LevelText", w, "", 60, {0.5f, 1}, {0, -80}, {700, 96}, uikit::kTitle);
  level->bold = true;
  popup->levelText = engine::MakeHandle(level);
  popup->goalGroup = AddGoalGroup(w, {0.5f, 1}, {0, -260}, {760, 160})->handle();
  popup->yourScoreText =
      engine::MakeHandle(uikit::AddText("YourScoreText", w, "", 44, {0.5f, 0.5f}, {0, 40}, {600, 70}));
  auto* score = uikit::AddText("ScoreText", w, "", 80, {0.5f, 0.5f}, {0, -50}, {600, 110}, uikit::kTitle);
  score->bold = true;
  popup->scoreText = engine::MakeHandle(score);
  // The template argument is spelled out because the replay handler is a member of the base class
  // EndGamePopup, while popup points to a LosePopup; deduction from the two arguments would
  // disagree. The exit handler below is named through LosePopup itself and needs no such help.
  AnimatedButton* replay =
      uikit::AddAnimatedButton("ReplayBtn", w, "UI/ButtonGreen", {0.5f, 0}, {-190, 130}, {340, 136},
                               On<EndGamePopup>(popup, &EndGamePopup::OnReplayButtonPressed));
  uikit::AddLangLabel(replay, 1121, 48);
  AnimatedButton* exit = uikit::AddAnimatedButton("ExitBtn", w, "UI/ButtonOrange", {0.5f, 0}, {190, 130}, {340, 136},
                                                  On(popup, &LosePopup::OnExitButtonPressed));
  uikit::AddLangLabel(exit, 1147, 48);
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

GameObject* BuildRegenLevelPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("RegenLevelPopup", parent, {820, 300});
  auto* popup = shell.root->AddComponent<RegenLevelPopup>();
  // Left alignment keeps the beginning of the text in place when its length changes; centred text
  // would shift with each change.
  auto* text = uikit::AddText("Text", shell.window, "", 52, {0.5f, 0.5f}, {0, 0}, {720, 120}, uikit::kInk,
                              engine::ui::TextAnchor::MiddleLeft);
  text->raycastTarget = false;
  popup->text = engine::MakeHandle(text);
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

GameObject* BuildBoosterAwardPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("BoosterAwardPopup", parent, {820, 420});
  shell.root->AddComponent<BoosterAwardPopup>();
  GameObject* w = shell.window;
  const Vec2 spots[3] = {{-200, 60}, {0, 80}, {200, 60}};
  // The middle spot takes index 3, the colour bomb, and sits 20 higher than its neighbours; the
  // outer two take indexes 0 and 2. The vertical bomb at index 1 is not shown.
  for (int k = 0; k < 3; ++k)
    uikit::AddImage("Booster", w, kBoosterSprites[k == 1 ? 3 : k], {0.5f, 0.5f}, spots[k], {130, 130})->raycastTarget =
        false;
  auto* title = uikit::AddLangText("Title", w, 1148, 72, {0.5f, 0}, {0, 100}, {700, 110}, uikit::kTitle);
  title->bold = true;
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// A switch button of the settings: the on/off picture swaps on the button's icon.
engine::ui::Button* AddSwitch(const std::string& name, GameObject* parent, Vec2 pos, const char* on, const char* off,
                              std::function<void()> onClick, engine::Handle<SpriteSwapper>& icon) {
  // The click handler was taken by value and is moved on into the button, so onClick must not be
  // used after this call.
  engine::ui::Button* button =
      uikit::AddButton(name, parent, "UI/ButtonBlue", {0.5f, 0.5f}, pos, {220, 180}, std::move(onClick));
  // Starts with the "on" picture whatever the setting is. The swapper gets both sprites, so the
  // popup can correct the picture once it knows the stored state.
  auto* picture = uikit::AddImage("Icon", button->gameObject(), on, {0.5f, 0.5f}, {0, 4}, {110, 110});
  picture->raycastTarget = false;
  auto* swapper = picture->gameObject()->AddComponent<SpriteSwapper>();
  engine::Resources& res = engine::Engine::current().resources();
  swapper->enabledSprite = res.LoadSprite(on);
  swapper->disabledSprite = res.LoadSprite(off);
  // Second result of the function, next to the returned button: the handle is written straight
  // into the caller's field, so one call sets both the button and the icon of a switch.
  icon = engine::MakeHandle(swapper);
  return button;
}

GameObject* BuildInGameSettingsPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("InGameSettingsPopup", parent, {820, 700});
  auto* popup = shell.root->AddComponent<InGameSettingsPopup>();
  GameObject* w = shell.window;
  auto* title = uikit::AddText("Title", w, "", 58, {0.5f, 1}, {0, -80}, {600, 96}, uikit::kTitle);
  title->bold = true;
  uikit::Localize(title, 1011);
  // The two switches differ only in side, pictures and handler. Each call fills a pair of popup
  // fields that belong together, so a new switch needs its own button field and its own icon
  // field.
  popup->soundButton =
      engine::MakeHandle(AddSwitch("SoundBtn", w, {-150, 40}, "Icons/SoundOn", "Icons/SoundOff",
                                   On(popup, &InGameSettingsPopup::OnSoundButtonPressed), popup->soundIcon));
  popup->musicButton =
      engine::MakeHandle(AddSwitch("MusicBtn", w, {150, 40}, "Icons/MusicOn", "Icons/MusicOff",
                                   On(popup, &InGameSettingsPopup::OnMusicButtonPressed), popup->musicIcon));
  AnimatedButton* exit = uikit::AddAnimatedButton("ExitBtn", w, "UI/ButtonOrange", {0.5f, 0}, {0, 120}, {400, 136},
                                                  On(popup, &InGameSettingsPopup::OnExitButtonPressed));
  uikit::AddLangLabel(exit, 1146, 48);
  uikit::AddCloseButton(w, On(popup, &InGameSettingsPopup::OnCloseButtonPressed));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

GameObject* BuildExitGamePopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("ExitGamePopup", parent, {820, 620});
  auto* popup = shell.root->AddComponent<ExitGamePopup>();
  GameObject* w = shell.window;
  // Left empty here; the popup holds the handle and supplies the wording. The box is 240 high,
  // which leaves room for several lines at size 48.
  popup->tip = engine::MakeHandle(uikit::AddText("Tip", w, "", 48, {0.5f, 0.5f}, {0, 80}, {700, 240}));
  AnimatedButton* exit = uikit::AddAnimatedButton("ExitBtn", w, "UI/ButtonOrange", {0.5f, 0}, {-180, 130}, {320, 136},
                                                  On(popup, &ExitGamePopup::OnExitButtonPressed));
  uikit::AddLangLabel(exit, 1146, 48);
  // Mirrors the exit button: both are 320 wide and centred 180 from the middle, which leaves 40
  // between them and 70 to each side of the 820 window.
  engine::ui::Button* resume = uikit::AddButton("ResumeBtn", w, "UI/ButtonGreen", {0.5f, 0}, {180, 130}, {320, 136},
                                                On(popup, &ExitGamePopup::OnResumeButtonPressed));
  uikit::AddLangLabel(resume, 1063, 44);
  uikit::AddCloseButton(w, On(popup, &ExitGamePopup::OnCloseButtonPressed));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// Passes the builder functions themselves, not finished objects. The builders are local to this
// file, so these paths are the way to reach them, and registration has to come before the first
// popup or goal entry is opened by path.
void RegisterLevelPopups(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/BuyBoostersPopup", BuildBuyBoostersPopup);
  // Uses the shared constant instead of a literal, so the registered path, the entry's
  // templatePath and the goalTemplate of LevelGoalsPopup cannot drift apart.
  resources.RegisterTemplate(GoalUiElement::kTemplate, BuildGoalUiElement);
  resources.RegisterTemplate("Popups/LevelGoalsPopup", BuildLevelGoalsPopup);
  resources.RegisterTemplate("Popups/LosePopup", BuildLosePopup);
  resources.RegisterTemplate("Popups/RegenLevelPopup", BuildRegenLevelPopup);
  resources.RegisterTemplate("Popups/BoosterAwardPopup", BuildBoosterAwardPopup);
  resources.RegisterTemplate("Popups/InGameSettingsPopup", BuildInGameSettingsPopup);
  resources.RegisterTemplate("Popups/ExitGamePopup", BuildExitGamePopup);
}

}  // namespace pq

/*
 * Builds the popups shown when a level is won or runs out of moves or time, as object trees made
 * in code. RegisterResultPopupTemplates ties each template path to its builder. A builder makes
 * the shell, puts the popup component on its root, hangs the visible parts under its window and
 * stores handles to them in the component's fields. The component works on its parts through those
 * fields, so a new part that has to change at run time needs a field as well.
 */
#include "match3/ResultPopupTemplates.h"

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "match3/NoMovesOrTimePopup.h"
#include "match3/TemplateHelpers.h"
#include "match3/WinPopup.h"
#include "ui/AnimatedButton.h"
#include "ui/ImgTurn.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;

// A star's sparkle: a few small turning stars around it, golden or white.
GameObject* AddSparkle(const std::string& name, GameObject* star, engine::Color tint, float size, bool white) {
  GameObject* group = uikit::Group(name, star, {0.5f, 0.5f}, {0, 0}, {size, size});
  // Offsets are shares of the star's size, counted from its middle: for a star of 180, {-0.5,
  // 0.42} puts a twinkle 90 to the left and 75.6 up.
  const engine::Vec2 golden[3] = {{-0.5f, 0.42f}, {0.52f, 0.3f}, {0.08f, -0.56f}};
  const engine::Vec2 whites[2] = {{0.4f, 0.55f}, {-0.55f, -0.3f}};
  const engine::Vec2* spots = white ? whites : golden;
  // The count has to match the array chosen above: whites holds two entries, and a third pass
  // would read past its end.
  const int count = white ? 2 : 3;
  for (int k = 0; k < count; ++k) {
    float d = size * (white ? 0.16f : 0.22f);
    engine::ui::Image* twinkle =
        uikit::AddImage("Twinkle", group, "Icons/Star", {0.5f, 0.5f}, {spots[k].x * size, spots[k].y * size}, {d, d});
    twinkle->color = tint;
    twinkle->raycastTarget = false;
    // Each twinkle turns by its own component, so the group stays still and the offsets hold.
    twinkle->gameObject()->AddComponent<ImgTurn>();
  }
  return group;
}

// A reward line: the icon and "+N".
engine::ui::Text* AddReward(const std::string& name, GameObject* parent, const std::string& icon, Vec2 pos) {
  GameObject* row = uikit::Group(name + "Row", parent, {0.5f, 0.5f}, pos, {320, 100});
  uikit::AddImage("Icon", row, icon, {0, 0.5f}, {50, 0}, {90, 90})->raycastTarget = false;
  // Left alignment keeps the plus sign beside the icon however many digits follow.
  auto* text = uikit::AddText(name, row, "+0", 56, {0, 0.5f}, {210, 0}, {220, 90}, uikit::kInk,
                              engine::ui::TextAnchor::MiddleLeft);
  text->bold = true;
  text->raycastTarget = false;
  return text;
}

// The row the copies of the game screen's goal entries go into.
GameObject* AddGoalRow(GameObject* parent, Vec2 pos) {
  GameObject* row = uikit::Group("GoalGroup", parent, {0.5f, 0.5f}, pos, {760, 150});
  auto* layout = row->AddComponent<engine::ui::HorizontalLayoutGroup>();
  layout->childAlignment = engine::ui::TextAnchor::MiddleCenter;
  // Without forced expansion the entries are not spread over the 760 wide row but stay together in
  // its centre, 24 apart.
  layout->childForceExpandWidth = false;
  layout->childForceExpandHeight = false;
  layout->spacing = 24;
  return row;
}

GameObject* BuildWinPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("WinPopup", parent, {900, 1320});
  auto* popup = shell.root->AddComponent<WinPopup>();
  GameObject* w = shell.window;
  engine::Resources& res = engine::Engine::current().resources();
  popup->disabledStarSprite = res.LoadSprite("Icons/StarEmpty");

  auto* level = uikit::AddText("LevelText", w, "", 62, {0.5f, 1}, {0, -80}, {700, 96}, uikit::kTitle);
  level->bold = true;
  popup->levelText = engine::MakeHandle(level);

  // The middle star sits higher and larger, as on a podium.
  struct StarSlot {
    const char* name;
    Vec2 pos;
    float size;
  };
  // Positions count from the window's top centre. The outer stars mirror each other at x -230 and
  // 230, and y -260 lifts the middle one 30 above their -290.
  const StarSlot slots[3] = {{"Star1", {-230, -290}, 180}, {"Star2", {0, -260}, 220}, {"Star3", {230, -290}, 180}};
  // These arrays point at the component's own fields, so the loop below fills them in place. Their
  // order must match slots, or a star or sparkle lands in another star's field.
  engine::Handle<engine::ui::Image>* stars[3] = {&popup->star1, &popup->star2, &popup->star3};
  engine::Handle<GameObject>* golden[3] = {&popup->star1Particles, &popup->star2Particles, &popup->star3Particles};
  engine::Handle<GameObject>* white[3] = {&popup->star1WhiteParticles, &popup->star2WhiteParticles,
                                          &popup->star3WhiteParticles};
  for (int k = 0; k < 3; ++k) {
    engine::ui::Image* star =
        uikit::AddImage(slots[k].name, w, "Icons/Star", {0.5f, 1}, slots[k].pos, {slots[k].size, slots[k].size});
    star->raycastTarget = false;
    *stars[k] = engine::MakeHandle(star);
    // Both sparkles become children of their star, so they move and hide with it.
    GameObject* s = star->gameObject();
    *golden[k] = AddSparkle("Particles", s, {1, 0.9f, 0.4f, 1}, slots[k].size, false)->handle();
    *white[k] = AddSparkle("WhiteParticles", s, {1, 1, 1, 1}, slots[k].size, true)->handle();
  }

  // The right-aligned caption meets the left-aligned number, so the pair reads as one line and a
  // longer score grows to the right.
  popup->yourScoreText =
      engine::MakeHandle(uikit::AddText("YourScoreText", w, "", 48, {0.5f, 0.5f}, {-140, 210}, {440, 80}, uikit::kInk,
                                        engine::ui::TextAnchor::MiddleRight));
  auto* score = uikit::AddText("ScoreText", w, "0", 56, {0.5f, 0.5f}, {220, 210}, {260, 80}, uikit::kInk,
                               engine::ui::TextAnchor::MiddleLeft);
  score->bold = true;
  popup->scoreText = engine::MakeHandle(score);
  popup->goalGroup = AddGoalRow(w, {0, 70})->handle();
  popup->addGold = engine::MakeHandle(AddReward("AddGold", w, "Icons/Coin", {-190, -90}));
  // The two reward rows are 320 wide and their positions 380 apart, which leaves 60 free between
  // them.
  popup->addDiamond = engine::MakeHandle(AddReward("AddDiamond", w, "Icons/Diamond", {190, -90}));

  AnimatedButton* twice = uikit::AddAnimatedButton("DoubleBtn", w, "UI/ButtonOrange", {0.5f, 0}, {0, 290}, {460, 150},
                                                   On(popup, &WinPopup::OnDouble));
  // The icons and text on the button ignore raycasts, so that a tap on them reaches the button
  // beneath.
  uikit::AddImage("Icon", twice->gameObject(), "Icons/Coin", {0, 0.5f}, {90, 4}, {80, 80})->raycastTarget = false;
  auto* times =
      uikit::AddText("Times", twice->gameObject(), "x2", 60, {0.5f, 0.5f}, {0, 4}, {180, 100}, uikit::kLabel);
  times->bold = true;
  times->raycastTarget = false;
  // The doubling is paid by a rewarded advert, and the button says so as the others do.
  uikit::AddImage("AdIcon", twice->gameObject(), "Icons/Advert", {1, 0.5f}, {-90, 4}, {76, 76})->raycastTarget = false;
  popup->doubleBtn = twice->gameObject()->handle();

  AnimatedButton* decline = uikit::AddAnimatedButton("CloseBtn", w, "UI/ButtonGrey", {0.5f, 0}, {0, 120}, {380, 120},
                                                     On(popup, &WinPopup::OnClsoe));
  popup->noThanksText = engine::MakeHandle(uikit::AddLabel(decline, "", 44));
  popup->closeBtn = decline->gameObject()->handle();

  // Shown once the reward was doubled, in place of both.
  AnimatedButton* ok = uikit::AddAnimatedButton("OkBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 200}, {420, 150},
                                                On(popup, &WinPopup::OnClsoe));
  uikit::AddLangLabel(ok, 1147, 60);
  // At y 200 and 150 high, this button overlaps both DoubleBtn at 290 and CloseBtn at 120, so it
  // must start inactive.
  ok->gameObject()->SetActive(false);
  popup->okBtn = ok->gameObject()->handle();

  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// The tree is laid out for the out-of-moves case. SetGameScene adapts it to a time limit, and
// Start fills in the numbers.
GameObject* BuildNoMovesOrTimePopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("NoMovesOrTimePopup", parent, {900, 1240});
  auto* popup = shell.root->AddComponent<NoMovesOrTimePopup>();
  GameObject* w = shell.window;
  engine::Resources& res = engine::Engine::current().resources();
  // Start puts this sprite on the advert button when currentNum equals maxNum, for example at 3/3.
  popup->noSp = res.LoadSprite("UI/ButtonGrey");
  // The time offer's picture is a stand-in until the art has a clock: the task clipboard.
  popup->noTimeSp = res.LoadSprite("Icons/Tasks");

  // 1091 and 1092 are the out-of-moves wording; SetGameScene replaces them with 1094 and 1095 for
  // any other limit.
  auto* title1 = uikit::AddLangText("Title1Text", w, 1091, 62, {0.5f, 1}, {0, -80}, {760, 96}, uikit::kTitle);
  title1->bold = true;
  popup->title1Text = engine::MakeHandle(title1);
  popup->title2Text =
      engine::MakeHandle(uikit::AddLangText("Title2Text", w, 1092, 44, {0.5f, 1}, {0, -180}, {780, 90}));

  // The 300 by 300 size belongs to this picture; when SetGameScene swaps in noTimeSp it also
  // resizes the image to 323 by 352.
  engine::ui::Image* centre = uikit::AddImage("CenIcon", w, "Icons/ExtraMoves", {0.5f, 0.5f}, {0, 120}, {300, 300});
  centre->raycastTarget = false;
  popup->cenIcon = engine::MakeHandle(centre);

  // The player's diamonds.
  GameObject* owned = uikit::Group("Diamonds", w, {0.5f, 0.5f}, {0, -120}, {400, 90});
  uikit::AddImage("Icon", owned, "Icons/Diamond", {0, 0.5f}, {60, 0}, {97, 77})->raycastTarget = false;
  popup->diamond = engine::MakeHandle(uikit::AddText("Diamond", owned, "0", 50, {0, 0.5f}, {250, 0}, {260, 80},
                                                     uikit::kInk, engine::ui::TextAnchor::MiddleLeft));

  // Continue with diamonds: the price on the button.
  AnimatedButton* dia = uikit::AddAnimatedButton("DiaBtn", w, "UI/ButtonGreen", {0.5f, 0}, {-200, 230}, {360, 150},
                                                 On(popup, &NoMovesOrTimePopup::OnDiamond));
  uikit::AddImage("Icon", dia->gameObject(), "Icons/Diamond", {0, 0.5f}, {80, 4}, {78, 62})->raycastTarget = false;
  auto* price = uikit::AddText("DiaPrice", dia->gameObject(), "0", 56, {0.5f, 0.5f}, {40, 4}, {200, 90}, uikit::kLabel);
  price->bold = true;
  price->raycastTarget = false;
  // Start shows stepsPrice here, the same value OnDiamond compares with the player's diamonds
  // before buying.
  popup->diaPrice = engine::MakeHandle(price);
  popup->diaBtn = engine::MakeHandle(dia);

  // Continue after an advert: adverts watched of the maximum on the button.
  AnimatedButton* adButton = uikit::AddAnimatedButton("AdBtn", w, "UI/ButtonOrange", {0.5f, 0}, {200, 230}, {360, 150},
                                                      On(popup, &NoMovesOrTimePopup::OnAd));
  // This is the button's own background, so Start can grey it while the icon and texts on it stay.
  popup->adBtnBg = engine::MakeHandle(adButton->gameObject()->GetComponent<engine::ui::Image>());
  GameObject* ad = adButton->gameObject();
  uikit::AddImage("AdIcon", ad, "Icons/Advert", {0, 0.5f}, {82, 4}, {76, 76})->raycastTarget = false;
  uikit::AddLangText("AdCaption", ad, 1220, 34, {0.5f, 0.5f}, {40, 22}, {220, 46}, uikit::kLabel)->raycastTarget =
      false;
  // Start writes currentNum/maxNum here, for example 1/3. Without step data it returns early and
  // 0/0 stays.
  auto* count = uikit::AddText("Ad", ad, "0/0", 40, {0.5f, 0.5f}, {40, -20}, {220, 50}, uikit::kLabel);
  count->bold = true;
  count->raycastTarget = false;
  popup->ad = engine::MakeHandle(count);
  popup->adBtn = engine::MakeHandle(adButton);

  // Closing declines the offer: OnClose closes this popup and then has the scene open the lose
  // popup.
  uikit::AddCloseButton(w, On(popup, &NoMovesOrTimePopup::OnClose));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// The builders load sprites through Engine::current() and not through `resources`, so an engine
// must be current whenever one of them runs.
void RegisterResultPopupTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/WinPopup", BuildWinPopup);
  resources.RegisterTemplate("Popups/NoMovesOrTimePopup", BuildNoMovesOrTimePopup);
}

}  // namespace pq

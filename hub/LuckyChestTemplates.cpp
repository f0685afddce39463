/*
 * Builds the object trees of the wheel and chest popups and registers the two builders under the
 * names by which scenes open them. Each builder makes a window shell, puts the popup component on
 * its root, then adds the pictures, texts and buttons and stores handles to the ones the component
 * works on later. The lists are filled in slot or state order, because the popups address them by
 * index. The slot angles set here must agree with the angle LuckyPopup::ReadyPlay turns to, or the
 * wheel stops on a prize other than the one paid.
 */
#include "hub/LuckyChestTemplates.h"

#include <cmath>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "hub/ChestPopup.h"
#include "hub/LuckyPopup.h"
#include "ui/AnimatedButton.h"
#include "ui/Animator.h"
#include "ui/ImgTurn.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;

std::string Lang(int id) { return LangManager::GetInstance().UpdateLang(id); }

using uikit::On;

// The caption of an advert button: the video icon, then the text.
engine::ui::Text* AdvertCaption(engine::Component* button, const std::string& text) {
  GameObject* b = button->gameObject();
  // Neither child takes raycasts, so a tap on the icon or the text reaches the button. On a button
  // 480 wide the icon covers x -198 to -102 and the text box -101 to 189, so a longer caption has
  // to fit into 290.
  uikit::AddImage("AdIcon", b, "Icons/Video", {0.5f, 0.5f}, {-150, 6}, {96, 72})->raycastTarget = false;
  auto* caption = uikit::AddText("Text", b, text, 56, {0.5f, 0.5f}, {44, 6}, {290, 110}, uikit::kLabel);
  caption->bold = true;
  caption->raycastTarget = false;
  return caption;
}

// Slot i's middle, clockwise from the top of the unturned wheel: slot i spans 45 × i to
// 45 × (i + 1) degrees, so that the wheel turned by 45 × id to 45 × id + 44 shows it under
// the pointer.
float SlotDegrees(int i) { return 45.0f * static_cast<float>(i) + 22.5f; }

GameObject* BuildLuckyPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("LuckyPopup", parent, {1000, 1500});
  auto* popup = shell.root->AddComponent<LuckyPopup>();
  GameObject* w = shell.window;
  auto* title = uikit::AddText("Title", w, Lang(1160), 64, {0.5f, 1}, {0, -82}, {760, 100}, uikit::kTitle);
  title->bold = true;

  constexpr float kWheel = 820;
  // Picture and slots are children of this panel, so turning the panel alone moves both together.
  // It starts at angle 0, which is the unturned wheel that the slot angles refer to.
  GameObject* panel = uikit::Group("LuckyPanel", w, {0.5f, 0.5f}, {0, 100}, {kWheel, kWheel});
  popup->luckyPanel = panel->handle();
  // The drawing has slot 0 centred at the top; turned a half slot clockwise, slot i starts
  // at 45 × i degrees.
  engine::ui::Image* wheel = uikit::AddFullImage("Wheel", panel, "Wheel/Wheel");
  wheel->raycastTarget = false;
  // Only the picture gets the half-slot offset. Putting it on the panel would shift the slots too
  // and add -22.5 to the angle LuckyPopup::WheelAngle reads at rest.
  wheel->gameObject()->transform.localEulerAngles.z = -22.5f;
  constexpr float kDegToRad = 3.14159265f / 180;
  for (int i = 0; i < LuckyPopup::kSlots; ++i) {
    // Angles run clockwise from the top, hence sine for x and cosine for y. Slot 0 at 22.5 degrees
    // lands near (87, 211), up and to the right of the hub; slot 2 at 112.5 degrees lands near
    // (211, -87).
    const float a = SlotDegrees(i);
    constexpr float kRadius = 228;
    GameObject* slot = uikit::Group("Slot" + std::to_string(i), panel, {0.5f, 0.5f},
                                    {kRadius * std::sin(a * kDegToRad), kRadius * std::cos(a * kDegToRad)}, {150, 250});
    // Each slot reads from the rim inwards; it grows in when the wheel opens.
    slot->transform.localEulerAngles.z = -a;
    // LuckyPopup::Anima scales the slots up to 1; without that tween they would stay invisible.
    slot->transform.localScale = {0, 0, 1};
    engine::ui::Image* icon = uikit::AddImage("Icon", slot, "Icons/Coin", {0.5f, 0.5f}, {0, 62}, {84, 91});
    icon->raycastTarget = false;
    auto* num = uikit::AddText("Num", slot, "", 46, {0.5f, 0.5f}, {0, -40}, {170, 64}, uikit::kInk);
    num->bold = true;
    num->raycastTarget = false;
    // The three lists grow together, so one index means the same slot in each. LuckyPopup::Init
    // matches them with the item list by that index, and PointerSlot returns it.
    popup->itemList.push_back(slot->handle());
    popup->iconList.push_back(engine::MakeHandle(icon));
    popup->numList.push_back(engine::MakeHandle(num));
  }
  // The pointer hangs on the window, not on the panel, so it stays put while the wheel turns. The
  // wheel's middle is at y 100 and its rim at 510; the pointer's middle sits at 470, overlapping
  // the rim by 40.
  uikit::AddImage("Pointer", w, "Wheel/Pointer", {0.5f, 0.5f}, {0, 100 + kWheel / 2 - 40}, {110, 151})->raycastTarget =
      false;

  engine::Resources& res = engine::Engine::current().resources();
  // The order matters: SetSpinButton takes entry 0 for ready and entry 1 for unavailable.
  popup->spList = {res.LoadSprite("UI/ButtonGreen"), res.LoadSprite("UI/ButtonGrey")};
  AnimatedButton* spin = uikit::AddAnimatedButton("GetBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 300}, {480, 150},
                                                  On(popup, &LuckyPopup::OnPlay));
  // LuckyPopup fades this button in through its CanvasGroup; without the group the fade would be
  // skipped.
  spin->gameObject()->AddComponent<engine::ui::CanvasGroup>();
  popup->getBtn = spin->gameObject()->handle();
  popup->btnBG = engine::MakeHandle(spin->gameObject()->GetComponent<engine::ui::Image>());
  AdvertCaption(spin, Lang(1161));
  uikit::AddImage("AdsSlot", w, "UI/CounterSlot", {0.5f, 0}, {0, 150}, {260, 80})->raycastTarget = false;
  auto* ads = uikit::AddText("Ads", w, "", 44, {0.5f, 0}, {0, 150}, {240, 70}, uikit::kLabel);
  ads->bold = true;
  popup->ads = engine::MakeHandle(ads);

  engine::ui::Button* close = uikit::AddCloseButton(w, On<Popup>(popup, &Popup::Close));
  // Besides the fade-in, this group is what SetCloseButton dims and locks while the wheel turns.
  close->gameObject()->AddComponent<engine::ui::CanvasGroup>();
  popup->closeBtn = close->gameObject()->handle();
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

GameObject* BuildChestPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("ChestPopup", parent, {900, 1150});
  auto* popup = shell.root->AddComponent<ChestPopup>();
  GameObject* w = shell.window;
  popup->bg = w->handle();
  auto* title = uikit::AddText("Title", w, "", 64, {0.5f, 1}, {0, -82}, {700, 100}, uikit::kTitle);
  title->bold = true;
  popup->title = engine::MakeHandle(title);

  engine::ui::Image* glow = uikit::AddImage("Glow", w, "Chest/Glow", {0.5f, 0.5f}, {0, 110}, {620, 620});
  glow->raycastTarget = false;
  glow->gameObject()->AddComponent<ImgTurn>();
  popup->glow = glow->gameObject()->handle();
  engine::ui::Image* chest = uikit::AddImage("Chest", w, "Chest/Closed", {0.5f, 0.5f}, {0, 110}, {450, 390});
  chest->raycastTarget = false;
  popup->chest = chest->gameObject()->handle();
  engine::Resources& res = engine::Engine::current().resources();
  popup->chestList = {res.LoadSprite("Chest/Closed"), res.LoadSprite("Chest/Open")};
  uikit::AddText("Hint", w, Lang(1162), 38, {0.5f, 0.5f}, {0, -190}, {760, 120})->raycastTarget = false;

  popup->btnBgList = {res.LoadSprite("UI/ButtonGreen"), res.LoadSprite("UI/ButtonGrey")};
  AnimatedButton* open = uikit::AddAnimatedButton("OpenBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 140}, {480, 150},
                                                  On(popup, &ChestPopup::OnOpen));
  popup->openBtn = open->gameObject()->handle();
  // The caption starts empty and its handle is kept, because this text alternates between the open
  // label and the remaining time. The wheel's caption is fixed, so its handle is dropped.
  popup->openText = engine::MakeHandle(AdvertCaption(open, ""));

  engine::ui::Button* close = uikit::AddCloseButton(w, On<Popup>(popup, &Popup::Close));
  popup->closeBtn = close->gameObject()->handle();
  // The chest's own opening animation grows the window; the animator only fades.
  Animator* animator = uikit::AddPopupAnimator(shell);
  // Set after AddPopupAnimator, so this state is the one that holds for "Open". Alpha drops to 0
  // before the 0.15 s fade begins, while raycasts are blocked from the start, so taps during the
  // fade don't fall through to what lies behind. The lambda captures nothing and works on the root
  // it is given, so it isn't tied to the object built here.
  animator->states["Open"] = [](GameObject& root) {
    if (auto* group = root.GetComponent<engine::ui::CanvasGroup>()) {
      group->alpha = 0;
      group->blocksRaycasts = true;
      engine::ui::TweenFade(group, 1, 0.15f);
    }
  };
  return shell.root;
}

}  // namespace

// The names must match the strings given to OpenPopup, as in PayPalPopup::GoLucky. Nothing is
// built here; only the functions are handed over.
void RegisterLuckyChestTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/LuckyPopup", BuildLuckyPopup);
  resources.RegisterTemplate("Popups/ChestPopup", BuildChestPopup);
}

}  // namespace pq

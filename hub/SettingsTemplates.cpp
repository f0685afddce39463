/*
 * Builds the object trees of two popups in code and registers the builders under their template
 * names. Each builder makes a shell, adds the popup component to its root, hangs the widgets in
 * its window and ends with the popup animator. The settings builder also stores widgets in the
 * component's fields, where the popup's own methods find them, and ties their events back to those
 * methods. The how-to-play page keeps no such references, as its texts are set by id when they are
 * made.
 */
#include "hub/SettingsTemplates.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "hub/SettingsPopup.h"
#include "hub/TurnPopup.h"
#include "ui/AnimatedButton.h"
#include "ui/LevelScene.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;

using uikit::On;

// A switch: a slider of the whole values 0 (off, the knob at the left of a dark slot) and 1
// (on, the slot filled green). A tap anywhere on it flips it; dragging the knob works as well.
engine::ui::Slider* AddSwitch(const std::string& name, GameObject* parent, Vec2 pos) {
  GameObject* go = uikit::Group(name, parent, {0.5f, 1}, pos, {240, 100});
  // SettingsPopup::Anima fades the switch through this group; without it the switch would be left
  // out and show at once.
  go->AddComponent<engine::ui::CanvasGroup>();
  auto* slider = go->AddComponent<engine::ui::Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  // Whole steps keep the value at 0 or 1, the two numbers that SettingsPopup stores and tests.
  slider->wholeNumbers = true;
  slider->toggleOnPress = true;
  auto* slot = uikit::AddFullImage("Background", go, "UI/CounterSlot");
  slot->preserveAspect = false;
  slot->raycastTarget = false;
  GameObject* fillArea = uikit::Fill(engine::ui::CreateUiObject("FillArea", go), 6, 6, 6, 6);
  auto* fill = uikit::AddFullImage("Fill", fillArea, "UI/ButtonGreen");
  fill->type = engine::ui::Image::Type::Sliced;
  fill->raycastTarget = false;
  slider->fillRect = engine::MakeHandle(engine::ui::RectOf(fill->gameObject()));
  // Insets of 50 at both ends leave 140 of the 240 for the knob's centre. At 0 the centre is at 50
  // and the 88 wide knob starts at 6, in line with the fill; at 1 it is at 190 and the knob ends
  // at 234.
  GameObject* handleArea = uikit::Fill(engine::ui::CreateUiObject("HandleArea", go), 50, 0, 50, 0);
  auto* knob = uikit::AddImage("Handle", handleArea, "UI/SwitchKnob", {0, 0.5f}, {0, 0}, {88, 88});
  knob->raycastTarget = false;
  slider->handleRect = engine::MakeHandle(engine::ui::RectOf(knob->gameObject()));
  // Two transparent halves, 0 to 120 and 120 to 240, cover the switch. Slot, fill and knob take no
  // raycasts, so a press lands on one of these.
  for (const char* half : {"Off", "On"}) {
    bool on = std::string(half) == "On";
    auto* area = uikit::AddImage(half, go, "", {on ? 0.75f : 0.25f, 0.5f}, {0, 0}, {120, 100});
    area->color = engine::Color::clear();
  }
  // Comes after both rects are set, as it places them for the current value.
  slider->UpdateVisuals();
  return slider;
}

GameObject* BuildSettingsPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("SettingsPopup", parent, {860, 900});
  auto* popup = shell.root->AddComponent<SettingsPopup>();
  GameObject* w = shell.window;
  popup->title = uikit::AddText("Title", w, "", 64, {0.5f, 1}, {0, -84}, {600, 100}, uikit::kTitle);
  popup->title->bold = true;

  // Sound and music: an icon, its switch.
  struct Row {
    const char* name;
    const char* icon;
    float y;
    // Addresses of the popup's fields, so that the loop below can fill them through the table.
    engine::ui::Slider** slider;
    engine::ui::CanvasGroup** group;
    void (SettingsPopup::*changed)();
  };
  const Row rows[] = {
      {"Sound", "Icons/SoundOn", -250, &popup->soundSlider, &popup->soundIcon,
       &SettingsPopup::OnSoundSliderValueChanged},
      {"Music", "Icons/MusicOn", -400, &popup->musicSlider, &popup->musicIcon,
       &SettingsPopup::OnMusicSliderValueChanged},
  };
  for (const Row& r : rows) {
    auto* badge = uikit::AddImage(std::string(r.name) + "Icon", w, "UI/ButtonBlue", {0.5f, 1}, {-170, r.y}, {130, 130});
    badge->raycastTarget = false;
    uikit::AddImage("Icon", badge->gameObject(), r.icon, {0.5f, 0.5f}, {0, 4}, {96, 96})->raycastTarget = false;
    *r.group = badge->gameObject()->AddComponent<engine::ui::CanvasGroup>();
    *r.slider = AddSwitch(std::string(r.name) + "Slider", w, {110, r.y});
    (*r.slider)->onValueChanged.AddListener([changed = r.changed, self = engine::MakeHandle(popup)](float) {
      // The event's value is ignored: the handler reads it from the popup's slider field, which
      // was filled just above.
      if (SettingsPopup* p = self.get()) (p->*changed)();
    });
  }

  // The language: its caption and the list, each language named in its own writing.
  popup->langText = uikit::AddText("LangText", w, "", 50, {0.5f, 1}, {-210, -560}, {220, 90}, uikit::kInk,
                                   engine::ui::TextAnchor::MiddleRight);
  popup->langText->bold = true;
  popup->langText->gameObject()->AddComponent<engine::ui::CanvasGroup>();
  GameObject* drop = uikit::Group("LangDrop", w, {0.5f, 1}, {110, -560}, {400, 100});
  drop->AddComponent<engine::ui::CanvasGroup>();
  auto* box = uikit::AddFullImage("Box", drop, "UI/CounterSlot");
  box->preserveAspect = false;
  auto* dropdown = drop->AddComponent<engine::ui::Dropdown>();
  // The label spans 20 to 300 of the 400 wide box and the arrow 324 to 376, so the two do not
  // overlap.
  dropdown->captionText = engine::MakeHandle(uikit::AddText("Label", drop, "", 44, {0, 0.5f}, {160, 0}, {280, 90},
                                                            uikit::kLabel, engine::ui::TextAnchor::MiddleLeft));
  dropdown->captionText->raycastTarget = false;
  // The position in this list is the index given to LangManager::ChangeLang and the number read
  // back from "Lang", so a new order here would change what a stored choice means.
  dropdown->AddOptions({"English", "简体中文", "繁體中文"});
  dropdown->itemHeight = 100;
  dropdown->listColor = {0.11f, 0.23f, 0.42f, 1};
  dropdown->itemColor = {0.96f, 0.93f, 0.86f, 1};
  dropdown->selectedItemColor = {0.8f, 0.9f, 0.72f, 1};
  dropdown->itemTextColor = uikit::kInk;
  auto* arrow = uikit::AddImage("Arrow", drop, "UI/DropArrow", {1, 0.5f}, {-50, 0}, {52, 52});
  arrow->raycastTarget = false;
  popup->arrow = arrow->gameObject();
  popup->langDrop = dropdown;

  // Like: the game's page in the store.
  AnimatedButton* like = uikit::AddAnimatedButton("LikeBtn", w, "UI/ButtonOrange", {0.5f, 0}, {0, 140}, {420, 140},
                                                  On(popup, &SettingsPopup::OnLike));
  uikit::AddImage("Icon", like->gameObject(), "Icons/Like", {0, 0.5f}, {90, 6}, {84, 84})->raycastTarget = false;
  popup->likeText =
      uikit::AddText("LikeText", like->gameObject(), "", 52, {0.5f, 0.5f}, {40, 4}, {240, 100}, uikit::kLabel);
  popup->likeText->bold = true;
  popup->likeText->raycastTarget = false;
  popup->likeBtnTrans = like->gameObject();

  // Closing saves.
  popup->closeBtnTrans = uikit::AddCloseButton(w, On(popup, &SettingsPopup::OnSaveButtonPressed))->gameObject();
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// How to play: one row a rule, a picture beside each. The coin of the last row shows what a
// reward looks like (the host's reward popup as its template shows it).
GameObject* BuildTurnPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("TurnPopup", parent, {940, 1260});
  auto* popup = shell.root->AddComponent<TurnPopup>();
  GameObject* w = shell.window;
  uikit::AddLangText("Title", w, 1200, 64, {0.5f, 1}, {0, -84}, {700, 100}, uikit::kTitle)->bold = true;
  struct Row {
    const char* name;
    const char* icon;
    const char* second;  // a second picture beside the first, or nullptr
    int text;
  };
  const Row rows[] = {
      {"TapRow", "Blocks/Red", "Blocks/Red", 1201}, {"GoalRow", "Game/Tick", nullptr, 1202},
      {"LimitRow", "Icons/Limit", nullptr, 1203},   {"BoosterRow", "Boosters/ColorBomb", nullptr, 1204},
      {"RewardRow", nullptr, nullptr, 1205},
  };
  // Rows are 200 high and 205 apart: their centres go from -250 down to -1070, so the last one
  // ends at -1170 in a window 1260 high.
  float y = -250;
  for (const Row& r : rows) {
    GameObject* row = uikit::Group(r.name, w, {0.5f, 1}, {0, y}, {820, 200});
    // Two small pictures end at 198, a single one at 170 and the coin at 180, so the text of every
    // row can begin at 210.
    if (r.icon && r.second) {
      uikit::AddImage("Icon", row, r.icon, {0, 0.5f}, {60, 0}, {96, 96})->raycastTarget = false;
      uikit::AddImage("Icon2", row, r.second, {0, 0.5f}, {150, 0}, {96, 96})->raycastTarget = false;
    } else if (r.icon) {
      uikit::AddImage("Icon", row, r.icon, {0, 0.5f}, {105, 0}, {130, 130})->raycastTarget = false;
    } else {
      AnimatedButton* coin =
          uikit::AddAnimatedButton("BuyCoinBtn", row, "UI/ButtonBlue", {0, 0.5f}, {105, 0}, {150, 150}, [] {
            // The host is looked up at the press, not when the page is built; without one the tap
            // does nothing.
            if (LevelScene* host = LevelScene::Ins.get()) host->OnBuyCoinButton();
          });
      uikit::AddImage("Icon", coin->gameObject(), "Icons/Coin", {0.5f, 0.5f}, {0, 4}, {84, 91})->raycastTarget = false;
    }
    uikit::AddLangText("Text", row, r.text, 40, {0, 0.5f}, {505, 0}, {590, 190}, uikit::kInk,
                       engine::ui::TextAnchor::MiddleLeft)
        ->raycastTarget = false;
    y -= 205;
  }
  // Close belongs to the base class, so the binding names Popup and the TurnPopup pointer converts
  // to it.
  uikit::AddCloseButton(w, On<Popup>(popup, &Popup::Close));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// The builders are local to this file, so they are reached only through these names, which have to
// match the ones used to open the popups.
void RegisterSettingsTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/SettingsPopup", BuildSettingsPopup);
  resources.RegisterTemplate("Popups/TurnPopup", BuildTurnPopup);
}

}  // namespace pq

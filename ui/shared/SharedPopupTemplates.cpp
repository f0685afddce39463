/*
 * Builds the object trees of the shared popups and registers the builders under their template
 * paths. A builder makes a shell, adds the popup component to its root, lays the widgets out in
 * its window and stores in the component's fields the ones the popup code fills or listens to
 * later. Texts that depend on the opening call start empty, while fixed ones are set here by
 * language id.
 */
#include "ui/shared/SharedPopupTemplates.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "ui/AnimatedButton.h"
#include "ui/ImgTurn.h"
#include "ui/UiKit.h"
#include "ui/shared/CongratulationsPopup.h"
#include "ui/shared/HintPopup.h"
#include "ui/shared/RetryPopup.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;

// A listener that closes `popup` if it is still there.
template <class P>
std::function<void()> Closer(P* popup) {
  auto handle = engine::MakeHandle(popup);
  return [handle] {
    if (P* p = handle.get()) p->Close();
  };
}

// The title, tip and button label start empty because RetryPopup sets them when it is enabled and
// initialised. The close button gets no listener here either: BindClose adds it, since only the
// Init call knows whether closing should quit.
GameObject* BuildRetryPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("RetryPopup", parent, {860, 660});
  auto* popup = shell.root->AddComponent<RetryPopup>();
  GameObject* w = shell.window;
  popup->title = uikit::AddText("Title", w, "", 58, {0.5f, 1}, {0, -78}, {700, 96}, uikit::kTitle);
  popup->title->bold = true;
  popup->tip = uikit::AddText("Tip", w, "", 42, {0.5f, 0.5f}, {0, 30}, {740, 300});
  popup->btn = uikit::AddAnimatedButton("RetryBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 118}, {400, 136});
  popup->btnText = uikit::AddLabel(popup->btn, "", 52);
  popup->closeBtn = uikit::AddCloseButton(w);
  return shell.root;
}

GameObject* BuildCongratulationsPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("CongratulationsPopup", parent, {820, 800});
  auto* popup = shell.root->AddComponent<CongratulationsPopup>();
  GameObject* w = shell.window;
  engine::ui::Image* rays = uikit::AddImage("Rays", w, "UI/LightRays", {0.5f, 0.5f}, {0, 80}, {600, 600});
  // The rays are larger than the icon and purely decorative, so they are taken out of hit testing
  // and cannot catch a tap.
  rays->raycastTarget = false;
  rays->gameObject()->AddComponent<ImgTurn>();
  popup->title = uikit::AddLangText("Title", w, 1071, 58, {0.5f, 1}, {0, -78}, {700, 96}, uikit::kTitle);
  popup->title->bold = true;
  // The reward icons keep their own small sizes; the holder shows them twice as large.
  GameObject* holder = uikit::Group("IconHolder", w, {0.5f, 0.5f}, {0, 80}, {200, 200});
  // The scale sits on the holder, so Init can set the icon's sizeDelta in plain icon units: the
  // coin's 84 x 91 appears as 168 x 182.
  holder->transform.localScale = {2, 2, 1};
  popup->awardIcon = uikit::AddImage("AwardIcon", holder, "Icons/Coin", {0.5f, 0.5f}, {0, 0}, {84, 91});
  popup->awardIcon->raycastTarget = false;
  popup->awardNum = uikit::AddText("AwardNum", w, "", 76, {0.5f, 0.5f}, {0, -130}, {600, 100});
  popup->awardNum->bold = true;
  engine::Resources& res = engine::Engine::current().resources();
  // The order is a contract with IconOf, which returns positions in this list: reward type 4 gives
  // index 1 and so the life icon. Reordering the list would show wrong icons without any error.
  popup->spList = {res.LoadSprite("Icons/Coin"), res.LoadSprite("Icons/Life"), res.LoadSprite("Icons/Diamond")};
  // Without Init (the host's coin button) OK just closes; Init replaces this.
  popup->okBtn = uikit::AddButton("OkBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 118}, {400, 136}, Closer(popup));
  uikit::AddLangLabel(popup->okBtn, 1044, 52);
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

GameObject* BuildHintPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("HintPopup", parent, {920, 1200});
  auto* popup = shell.root->AddComponent<HintPopup>();
  GameObject* w = shell.window;
  uikit::AddLangText("Title", w, 1206, 64, {0.5f, 1}, {0, -84}, {700, 100}, uikit::kTitle)->bold = true;
  struct Row {
    const char* sprite;
    int name;
    int description;
  };
  // The numbers are language ids, a name and its description for one booster; adding an entry adds
  // a row below the others.
  const Row rows[] = {{"Boosters/HorizontalBomb", 1081, 1082},
                      {"Boosters/VerticalBomb", 1083, 1084},
                      {"Boosters/Dynamite", 1085, 1086},
                      {"Boosters/ColorBomb", 1087, 1088}};
  // Offsets are measured down from the window's top edge. The 240 step against a row height of 230
  // leaves a gap of 10, so the four rows sit at -265, -505, -745 and -985.
  float y = -265;
  for (const Row& r : rows) {
    GameObject* row = uikit::Group("Row", w, {0.5f, 1}, {0, y}, {800, 230});
    uikit::AddImage("Icon", row, r.sprite, {0, 0.5f}, {85, 0}, {150, 150})->raycastTarget = false;
    auto* name = uikit::AddLangText("Name", row, r.name, 44, {0, 0.5f}, {480, 50}, {580, 64}, uikit::kInk,
                                    engine::ui::TextAnchor::MiddleLeft);
    name->bold = true;
    uikit::AddLangText("Description", row, r.description, 34, {0, 0.5f}, {480, -36}, {580, 110}, uikit::kInk,
                       engine::ui::TextAnchor::UpperLeft);
    y -= 240;
  }
  uikit::AddCloseButton(w, Closer(popup));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// The builders are local to this file, so these registrations are how other code reaches them; the
// path strings must match the ones used to open the popups.
void RegisterSharedPopupTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/RetryPopup", BuildRetryPopup);
  resources.RegisterTemplate("Popups/CongratulationsPopup", BuildCongratulationsPopup);
  resources.RegisterTemplate("Popups/HintPopup", BuildHintPopup);
}

}  // namespace pq

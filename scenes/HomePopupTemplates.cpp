/*
 * Builds three popups as object trees in code and registers each builder under a resource path.
 * Each builder makes a shell, adds the popup's component to the shell's root, fills the window
 * with texts and buttons, and adds the animator before returning the root. Handles to the created
 * parts go into the component's fields, which is how its methods reach them later.
 */
#include "scenes/HomePopupTemplates.h"

#include <functional>

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "scenes/AlertPopup.h"
#include "scenes/BuyLivesPopup.h"
#include "scenes/QuitGamePopup.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;

using uikit::On;

// The tip and the buy label are created empty because BuyLivesPopup::Awake fills them with strings
// 1101 and 1102; it skips a null handle, so both must be set before it runs.
GameObject* BuildBuyLivesPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("BuyLivesPopup", parent, {860, 900});
  auto* popup = shell.root->AddComponent<BuyLivesPopup>();
  // The popup darkens the screen itself only when no opening panel does.
  shell.dim->SetActive(false);
  popup->dark = shell.dim->handle();
  // The layer switched off above comes back here: on opening, the listener activates it unless an
  // object tagged SiPanel is found.
  popup->onOpen.AddListener(On(popup, &BuyLivesPopup::FindAndCreatePanel));
  GameObject* w = shell.window;
  auto* tip = uikit::AddText("Tip", w, "", 58, {0.5f, 1}, {0, -80}, {700, 96}, uikit::kTitle);
  tip->bold = true;
  popup->tip = engine::MakeHandle(tip);
  engine::ui::Image* icon = uikit::AddImage("Icon", w, "Icons/Life", {0.5f, 0.5f}, {0, 60}, {260, 243});
  icon->raycastTarget = false;
  // Anima scales this object up to 1.15, so the 260 wide icon swells to 299.
  popup->icon = icon->gameObject()->handle();
  engine::ui::Button* buy = uikit::AddButton("BuyBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 140}, {460, 150},
                                             On(popup, &BuyLivesPopup::OnBuy));
  popup->btnText = engine::MakeHandle(uikit::AddLabel(buy, "", 52));
  // The lambda keeps a handle instead of the raw pointer, so a press after the popup is gone finds
  // null and does nothing.
  auto handle = engine::MakeHandle(popup);
  uikit::AddCloseButton(w, [handle] {
    if (BuyLivesPopup* p = handle.get()) p->Close();
  });
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// Title and body start empty; the opener supplies them through SetTitle and SetText, which write
// to the handles stored here.
GameObject* BuildAlertPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("AlertPopup", parent, {820, 620});
  auto* popup = shell.root->AddComponent<AlertPopup>();
  GameObject* w = shell.window;
  auto* title = uikit::AddText("TitleText", w, "", 58, {0.5f, 1}, {0, -78}, {700, 96}, uikit::kTitle);
  title->bold = true;
  popup->titleText = engine::MakeHandle(title);
  popup->bodyText = engine::MakeHandle(uikit::AddText("BodyText", w, "", 44, {0.5f, 0.5f}, {0, 30}, {720, 240}));
  engine::ui::Button* ok = uikit::AddButton("OkBtn", w, "UI/ButtonGreen", {0.5f, 0}, {0, 110}, {380, 130},
                                            On(popup, &AlertPopup::OnButtonPressed));
  uikit::AddLangLabel(ok, 1147, 56);
  uikit::AddCloseButton(w, On(popup, &AlertPopup::OnCloseButtonPressed));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// The look of the level's exit confirmation, asking about the whole game.
GameObject* BuildQuitGamePopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("QuitGamePopup", parent, {820, 620});
  auto* popup = shell.root->AddComponent<QuitGamePopup>();
  GameObject* w = shell.window;
  popup->tip = engine::MakeHandle(uikit::AddText("Tip", w, "", 48, {0.5f, 0.5f}, {0, 80}, {700, 240}));
  AnimatedButton* exit = uikit::AddAnimatedButton("ExitBtn", w, "UI/ButtonOrange", {0.5f, 0}, {-180, 130}, {320, 136},
                                                  On(popup, &QuitGamePopup::OnExitButtonPressed));
  uikit::AddLangLabel(exit, 1146, 48);
  // The two buttons sit 360 apart (-180 and 180) and are 320 wide, which leaves a gap of 40; wider
  // labels or buttons must fit that.
  engine::ui::Button* resume = uikit::AddButton("ContinueBtn", w, "UI/ButtonGreen", {0.5f, 0}, {180, 130}, {320, 136},
                                                On(popup, &QuitGamePopup::OnContinueButtonPressed));
  uikit::AddLangLabel(resume, 1063, 44);
  // The cross shares ContinueBtn's handler, so both ways of declining act alike.
  uikit::AddCloseButton(w, On(popup, &QuitGamePopup::OnContinueButtonPressed));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// The builders have internal linkage, so other code reaches them only through the paths registered
// here.
void RegisterHomePopupTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/BuyLivesPopup", BuildBuyLivesPopup);
  resources.RegisterTemplate("Popups/AlertPopup", BuildAlertPopup);
  resources.RegisterTemplate(QuitGamePopup::kPath, BuildQuitGamePopup);
}

}  // namespace pq

/*
 * Builds the object trees of the account, cancellation and gift card popups and registers each
 * builder under the path that OpenPopup uses. A builder makes the shell, adds the popup component
 * to its root, creates the widgets inside the window and stores the ones the popup changes later
 * in its fields. Texts made with Label or ButtonLabel start empty and are written by the popup,
 * while those made with AddLangText carry their text id from the start. Later siblings are drawn
 * over earlier ones, so the order of creation matters.
 */
#include "hub/AccountTemplates.h"

#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "hub/AccountPopup.h"
#include "hub/CancellPopup.h"
#include "hub/PayPalPopup.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::ui::TextAnchor;
using uikit::On;

// The seconds the cancellation warning stays on screen before it can be passed.
constexpr int kCancellWaitSeconds = 5;

// A purely decorative image: it takes no taps, so one laid over a button does not block it.
engine::ui::Image* Picture(const std::string& name, GameObject* parent, const std::string& sprite, Vec2 anchor,
                           Vec2 pos, Vec2 size) {
  engine::ui::Image* image = uikit::AddImage(name, parent, sprite, anchor, pos, size);
  image->raycastTarget = false;
  return image;
}

// An empty text that the popup fills in later. It ignores taps, so a button beneath it still
// receives them.
engine::ui::Text* Label(const std::string& name, GameObject* parent, int fontSize, Vec2 anchor, Vec2 pos, Vec2 size,
                        engine::Color color = uikit::kInk, TextAnchor alignment = TextAnchor::MiddleCenter) {
  engine::ui::Text* text = uikit::AddText(name, parent, "", fontSize, anchor, pos, size, color, alignment);
  text->raycastTarget = false;
  return text;
}

// The bold caption of a button. Taps pass through it to the button itself.
engine::ui::Text* ButtonLabel(engine::Component* button, int fontSize, engine::Color color = uikit::kLabel) {
  engine::ui::Text* text = uikit::AddLabel(button, "", fontSize, color);
  text->bold = true;
  text->raycastTarget = false;
  return text;
}

// A sign-in button: the provider's mark at the left of a white pill, its caption beside it.
AnimatedButton* SigninButton(const std::string& name, GameObject* parent, const std::string& mark, int caption, float y,
                             std::function<void()> onClick) {
  // `y` is the only free coordinate: buttons in one group share the centre line and are stacked by
  // it.
  AnimatedButton* button =
      uikit::AddAnimatedButton(name, parent, "UI/ButtonWhite", {0.5f, 0.5f}, {0, y}, {640, 140}, std::move(onClick));
  Picture("Mark", button->gameObject(), mark, {0, 0.5f}, {80, 4}, {92, 92});
  uikit::AddLangText("Label", button->gameObject(), caption, 42, {0, 0.5f}, {370, 4}, {480, 100}, uikit::kInk)
      ->raycastTarget = false;
  return button;
}

// Both panels are built active and complete; AccountPopup::CheckLoginState decides which one is
// seen. The pointers stored in the popup refer to objects under its own root, so they live as long
// as it does.
GameObject* BuildAccountPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("AccountPopup", parent, {900, 1000});
  auto* popup = shell.root->AddComponent<AccountPopup>();
  GameObject* w = shell.window;
  popup->title = Label("Title", w, 64, {0.5f, 1}, {0, -84}, {640, 100}, uikit::kTitle);
  popup->title->bold = true;

  // A guest: the UID, why to sign in, and the sign-in buttons.
  GameObject* guest = uikit::Group("UnloginPanel", w, {0.5f, 1}, {0, -460}, {820, 620});
  Picture("Avatar", guest, "Account/AvatarDefault", {0.5f, 1}, {0, -100}, {200, 200});
  popup->unloginUID = Label("UID", guest, 46, {0.5f, 1}, {0, -250}, {760, 80});
  uikit::AddLangText("Hint", guest, 1302, 34, {0.5f, 1}, {0, -340}, {760, 96})->raycastTarget = false;
  // The buttons sit in a group of their own because UnLoginAnima scales them as one object.
  GameObject* btns = uikit::Group("Btns", guest, {0.5f, 1}, {0, -470}, {700, 150});
  SigninButton("GoogleBtn", btns, "Account/Google", 1300, 0, On(popup, &AccountPopup::OnGoogle));
  // Below the Google button where the platform has Apple sign-in; this one has none.
  popup->appleBtn = SigninButton("AppleBtn", btns, "Account/Apple", 1301, -160, nullptr)->gameObject();
  popup->unloginPanel = guest;
  popup->btns = btns;

  // A bound account: the avatar in its frame, the name and the UID.
  GameObject* account = uikit::Group("LoginedPanel", w, {0.5f, 1}, {0, -460}, {820, 620});
  // This group, not the picture, is what LoginedAnima scales, so the picture and its frame grow
  // together.
  GameObject* avatar = uikit::Group("Avatar", account, {0.5f, 1}, {0, -150}, {280, 280});
  popup->userAvatar = Picture("UserAvatar", avatar, "Account/AvatarDefault", {0.5f, 0.5f}, {0, 0}, {228, 228});
  // A downloaded picture can have any proportions; this keeps it from being stretched into the
  // square.
  popup->userAvatar->preserveAspect = true;
  // Added after the picture so that its border covers the edge: the picture is 228 wide inside a
  // frame of 280.
  Picture("Frame", avatar, "Account/AvatarFrame", {0.5f, 0.5f}, {0, 0}, {280, 280});
  popup->avatar = avatar;
  popup->userName = Label("UserName", account, 50, {0.5f, 1}, {0, -360}, {780, 90});
  popup->userName->bold = true;
  popup->loginedUID = Label("UID", account, 46, {0.5f, 1}, {0, -450}, {760, 80});
  popup->loginedPanel = account;

  // The privacy link and the cancellation button along the bottom.
  engine::ui::Button* privacy =
      uikit::AddButton("PrivacyBtn", w, "", {0, 0}, {230, 100}, {340, 90}, On(popup, &AccountPopup::OnPrivacy));
  // The link shows only its text and underline. The image is made transparent rather than removed,
  // because it is what receives the taps: the label and the underline ignore them.
  privacy->GetComponent<engine::ui::Image>()->color = engine::Color::clear();
  popup->privacyText = Label("PrivacyText", privacy->gameObject(), 38, {0.5f, 0.5f}, {0, 0}, {340, 90}, uikit::kTitle);
  Picture("Underline", privacy->gameObject(), "", {0.5f, 0.5f}, {0, -28}, {260, 4})->color = uikit::kTitle;
  // Mirrors the privacy link: 230 in from the right edge and 100 up from the bottom, where the
  // link is 230 in from the left.
  AnimatedButton* cancell = uikit::AddAnimatedButton("CancellBtn", w, "UI/ButtonRed", {1, 0}, {-230, 100}, {340, 110},
                                                     On(popup, &AccountPopup::OnCancell));
  popup->cancellText = ButtonLabel(cancell, 40);
  popup->cancellBtn = cancell->gameObject();

  // Close is a member of Popup, so the popup is bound here as its base type.
  uikit::AddCloseButton(w, On<Popup>(popup, &Popup::Close));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// Both pages are built at once and the second is left inactive; CancellPopup::OnContinue swaps
// them. The title and the close button belong to the window, so they serve both pages.
GameObject* BuildCancellPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("CancellPopup", parent, {900, 1040});
  auto* popup = shell.root->AddComponent<CancellPopup>();
  // Replaces the class's own starting value. It must be set before the popup's Start, which
  // launches the countdown that reads it.
  popup->cd = kCancellWaitSeconds;
  GameObject* w = shell.window;
  popup->title = Label("Title", w, 64, {0.5f, 1}, {0, -84}, {640, 100}, uikit::kTitle);
  popup->title->bold = true;

  // The first page: the warning, and the continue button under its countdown.
  GameObject* ready = uikit::Fill(engine::ui::CreateUiObject("ReadyCancellPanel", w));
  popup->cancellTip =
      Label("CancellTip", ready, 38, {0.5f, 1}, {0, -420}, {800, 480}, uikit::kInk, TextAnchor::MiddleLeft);
  AnimatedButton* next = uikit::AddAnimatedButton("ContinueBtn", ready, "UI/ButtonOrange", {0.5f, 0}, {0, 150},
                                                  {480, 140}, On(popup, &CancellPopup::OnContinue));
  popup->continueText = ButtonLabel(next, 52);
  popup->continueText->gameObject()->SetActive(false);  // shown once the countdown is over
  // Drawn over the button and taking its taps until the countdown ends.
  engine::ui::Image* cover = uikit::AddImage("CdCover", ready, "UI/ButtonGrey", {0.5f, 0}, {0, 150}, {480, 140});
  cover->type = engine::ui::Image::Type::Sliced;
  // Must be a direct child of the cover: CancellPopup::CdOver finds the cover as this text's
  // parent and hides it, and the time with it.
  popup->cdTime = Label("CdTime", cover->gameObject(), 48, {0.5f, 0.5f}, {0, 4}, {440, 100}, uikit::kLabel);
  popup->cdTime->bold = true;
  popup->readyCamcellPanel = ready;

  // The second page: the question with the account's name, and the confirmation.
  GameObject* verify = uikit::Fill(engine::ui::CreateUiObject("VerifyCancellPanel", w));
  // OnContinue fades the page in through this group; it covers the icon, the question and the
  // button together.
  verify->AddComponent<engine::ui::CanvasGroup>();
  Picture("Icon", verify, "Icons/Account", {0.5f, 1}, {0, -250}, {180, 180});
  popup->verifyTip = Label("VerifyTip", verify, 44, {0.5f, 1}, {0, -520}, {800, 260});
  AnimatedButton* confirm = uikit::AddAnimatedButton("VerifyBtn", verify, "UI/ButtonRed", {0.5f, 0}, {0, 150},
                                                     {480, 140}, On(popup, &CancellPopup::OnVerify));
  popup->verifyText = ButtonLabel(confirm, 52);
  // Hidden last, once its contents are in place; OnContinue activates it.
  verify->SetActive(false);
  popup->verifyCancellPanel = verify;

  uikit::AddCloseButton(w, On<Popup>(popup, &Popup::Close));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// One condition of the gift card: its text, the "Go" button while it is unmet, a tick once met.
struct ConditionRow {
  engine::ui::CanvasGroup* group;
  engine::ui::Text* text;
  engine::ui::Text* go;
  GameObject* goBtn;
  GameObject* tick;
};

// Builds one row and returns its parts, which the caller copies into the popup's numbered fields.
// The row starts in the unmet state: button visible, tick hidden.
ConditionRow AddCondition(const std::string& name, GameObject* parent, float y, std::function<void()> onGo) {
  ConditionRow row{};
  GameObject* go = uikit::Group(name, parent, {0.5f, 1}, {0, y}, {840, 160});
  row.group = go->AddComponent<engine::ui::CanvasGroup>();
  auto* card = uikit::AddFullImage("Card", go, "UI/RowPanel");
  // Sliced, so that the corners of the panel keep their shape when it is stretched to the row's
  // width.
  card->type = engine::ui::Image::Type::Sliced;
  card->raycastTarget = false;
  row.text = Label("Text", go, 40, {0, 0.5f}, {290, 0}, {520, 130}, uikit::kInk, TextAnchor::MiddleLeft);
  AnimatedButton* button =
      uikit::AddAnimatedButton("GoBtn", go, "UI/ButtonOrange", {1, 0.5f}, {-150, 0}, {250, 110}, std::move(onGo));
  row.go = ButtonLabel(button, 38);
  row.goBtn = button->gameObject();
  // The tick has the button's anchor and offset, because it is meant to appear in the button's
  // place.
  row.tick = Picture("CompleteIcon", go, "Game/Tick", {1, 0.5f}, {-150, 0}, {100, 100})->gameObject();
  row.tick->SetActive(false);
  return row;
}

GameObject* BuildPayPalPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("PayPalPopup", parent, {940, 1200});
  auto* popup = shell.root->AddComponent<PayPalPopup>();
  GameObject* w = shell.window;
  popup->title = Label("Title", w, 64, {0.5f, 1}, {0, -84}, {700, 100}, uikit::kTitle);
  popup->title->bold = true;
  Picture("GiftCard", w, "Account/GiftCard", {0.5f, 1}, {0, -290}, {360, 220});
  popup->tip = Label("Tip", w, 42, {0.5f, 1}, {0, -470}, {820, 110});

  // The rows are 160 high and their offsets 180 apart, which leaves a gap of 20 between them.
  ConditionRow login = AddCondition("Task1", w, -620, On(popup, &PayPalPopup::GoAccount));
  ConditionRow spins = AddCondition("Task2", w, -800, On(popup, &PayPalPopup::GoLucky));
  popup->task1 = login.group;
  popup->task1Text = login.text;
  popup->go1 = login.go;
  popup->goBtn1 = login.goBtn;
  popup->completeIcon1 = login.tick;
  popup->task2 = spins.group;
  popup->task2Text = spins.text;
  popup->go2 = spins.go;
  popup->goBtn2 = spins.goBtn;
  popup->completeIcon2 = spins.tick;

  // Starts with the grey look. The popup gets the button's image and the green sprite below, so it
  // can change the look without loading anything itself.
  AnimatedButton* activate = uikit::AddAnimatedButton("ActiveBtn", w, "UI/ButtonGrey", {0.5f, 0}, {0, 150}, {560, 150},
                                                      On(popup, &PayPalPopup::OnActivate));
  popup->activeText = ButtonLabel(activate, 52);
  popup->active = activate->gameObject();
  popup->activeBtnBG = activate->GetComponent<engine::ui::Image>();
  popup->canActiveSP = engine::Engine::current().resources().LoadSprite("UI/ButtonGreen");

  // The popup also keeps the close button's object, unlike the other two popups here.
  popup->close = uikit::AddCloseButton(w, On<Popup>(popup, &Popup::Close))->gameObject();
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// The paths must match the strings given to OpenPopup; AccountPopup, for instance, opens
// "Popups/CancellPopup".
void RegisterAccountTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/AccountPopup", BuildAccountPopup);
  resources.RegisterTemplate("Popups/CancellPopup", BuildCancellPopup);
  resources.RegisterTemplate("Popups/PayPalPopup", BuildPayPalPopup);
}

}  // namespace pq

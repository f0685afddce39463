/*
 * Builds the object trees of the task popup, the shop and their rows in code, and registers each
 * builder under the path it is instantiated by. A builder creates the objects, adds the component
 * and stores the texts, images and sprites in its public fields; texts that have a field start
 * empty, for the component to set. Sprite lists are picked by index, so their order here has to
 * match the component's code. Row heights, group heights and the scroll content depend on each
 * other, so a size is rarely changed alone.
 */
#include "hub/TaskShopTemplates.h"

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "framework/LangManager.h"
#include "hub/ShopItemCenter.h"
#include "hub/ShopItemTop2.h"
#include "hub/ShopPopup.h"
#include "hub/TaskItem.h"
#include "hub/TaskPopup.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::ui::TextAnchor;

// Gives the text for an id, unlike the Lang in hub/TaskItem.cpp, which gives the number of the
// current language.
std::string Lang(int id) { return LangManager::GetInstance().UpdateLang(id); }

std::shared_ptr<engine::Sprite> Sprite(const std::string& name) {
  return engine::Engine::current().resources().LoadSprite(name);
}

using uikit::On;

engine::ui::Image* Picture(const std::string& name, GameObject* parent, const std::string& sprite, Vec2 anchor,
                           Vec2 pos, Vec2 size) {
  engine::ui::Image* image = uikit::AddImage(name, parent, sprite, anchor, pos, size);
  // A picture must not take the pointer, or an icon on a button could catch the press meant for
  // the button.
  image->raycastTarget = false;
  return image;
}

// An icon at the left of a button and its text beside it.
engine::ui::Text* IconLabel(engine::Component* button, const std::string& icon, Vec2 iconSize, int fontSize,
                            float textWidth) {
  GameObject* b = button->gameObject();
  // Centres icon and text as one block with a gap of 8. With an icon 56 wide and a text 100 wide,
  // the icon's centre is at -54 and the label's at 32, so the block runs from -82 to 82.
  const float iconX = -(textWidth + 8) / 2;
  Picture("Icon", b, icon, {0.5f, 0.5f}, {iconX, 4}, iconSize);
  auto* label =
      uikit::AddText("Label", b, "", fontSize, {0.5f, 0.5f}, {iconSize.x / 2 + 4, 4}, {textWidth, 90}, uikit::kLabel);
  label->bold = true;
  label->raycastTarget = false;
  return label;
}

// A column that stacks its rows from the top, each keeping its own size.
void StackRows(GameObject* container, float spacing) {
  auto* stack = container->AddComponent<engine::ui::VerticalLayoutGroup>();
  stack->childAlignment = TextAnchor::UpperCenter;
  // Without expansion the spare height of a group stays below the last row; otherwise the layout
  // would share it out between the rows.
  stack->childForceExpandWidth = false;
  stack->childForceExpandHeight = false;
  stack->spacing = spacing;
}

// ---- tasks ----------------------------------------------------------------------------------

constexpr Vec2 kTaskRow{860, TaskPopup::kRowHeight};

// One list row, of the height that TaskPopup::FitContent multiplies by the row count. The card is
// 172 high in a row of 186, which leaves 14 between neighbouring cards, so the rows are stacked
// without extra spacing.
GameObject* BuildTaskItem(GameObject* parent) {
  GameObject* row = engine::ui::CreateUiObject("TaskItem", parent);
  uikit::Place(row, {0.5f, 1}, {0, 0}, kTaskRow);
  auto* item = row->AddComponent<TaskItem>();
  auto* card = uikit::AddImage("Card", row, "UI/RowPanel", {0.5f, 0.5f}, {0, 0}, {860, 172});
  card->raycastTarget = false;
  item->typeSp = {Sprite("Icons/Star"), Sprite("Wheel/Wheel")};
  item->typeIcon = Picture("TypeIcon", row, "Icons/Star", {0, 0.5f}, {82, 0}, {100, 100});
  item->task =
      uikit::AddText("Task", row, "", 36, {0, 0.5f}, {370, 34}, {430, 64}, uikit::kInk, TextAnchor::MiddleLeft);
  item->task->bold = true;
  Picture("Track", row, "UI/TaskTrack", {0, 0.5f}, {305, -32}, {300, 30});
  item->progress = Picture("Fill", row, "UI/TaskFill", {0, 0.5f}, {305, -32}, {300, 30});
  // Filled makes SetFillAmount show just a share of the image. It has the place and size of the
  // track, so the rest of the track stays in view.
  item->progress->type = engine::ui::Image::Type::Filled;
  Picture("Coin", row, "Icons/Coin", {0, 0.5f}, {496, -30}, {46, 50});
  item->rewardNum =
      uikit::AddText("RewardNum", row, "", 36, {0, 0.5f}, {580, -30}, {110, 56}, uikit::kInk, TextAnchor::MiddleLeft);
  item->rewardNum->bold = true;
  item->spList = {Sprite("UI/ButtonGrey"), Sprite("UI/ButtonGreen")};
  item->btn = uikit::AddAnimatedButton("ClaimBtn", row, "UI/ButtonGreen", {1, 0.5f}, {-122, 0}, {204, 112},
                                       On(item, &TaskItem::OnClaim));
  item->btnText = IconLabel(item->btn, "Icons/Advert", {56, 56}, 40, 100);
  return row;
}

GameObject* BuildTaskPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("TaskPopup", parent, {960, 1340});
  GameObject* w = shell.window;
  // The fields the creation step reads are wired before it runs (the template's build scope).
  auto* popup = shell.root->AddComponent<TaskPopup>();
  popup->title = uikit::AddText("Title", w, "", 62, {0.5f, 1}, {0, -82}, {700, 100}, uikit::kTitle);
  popup->title->bold = true;

  popup->spList = {Sprite("UI/ButtonGrey"), Sprite("UI/ButtonBlue")};
  popup->colorList = {engine::Color{0.3f, 0.33f, 0.42f, 1}, uikit::kLabel};
  engine::ui::Button* day = uikit::AddButton("DayTab", w, "UI/ButtonBlue", {0.5f, 1}, {-210, -205}, {400, 112},
                                             On(popup, &TaskPopup::OnDayTask));
  engine::ui::Button* achievement = uikit::AddButton("AchvTab", w, "UI/ButtonGrey", {0.5f, 1}, {210, -205}, {400, 112},
                                                     On(popup, &TaskPopup::OnAchvTask));
  popup->dayImg = day->GetComponent<engine::ui::Image>();
  popup->achvImg = achievement->GetComponent<engine::ui::Image>();
  // One label under two fields: UpdateLang writes its text through aaily, and Select its colour
  // through dayText. The achievement label is shared in the same way.
  popup->dayText = popup->aaily = uikit::AddLabel(day, "", 46);
  popup->achvText = popup->achv = uikit::AddLabel(achievement, "", 46);
  popup->aaily->bold = popup->achv->bold = true;

  // The rows scroll inside a masked view below the tabs.
  GameObject* view = uikit::Group("TaskView", w, {0.5f, 1}, {0, -755}, {880, 950});
  view->AddComponent<engine::ui::RectMask2D>();
  // Fully transparent, it gives a drag something to hit where the rows' pictures let the pointer
  // through.
  uikit::AddFullImage("DragArea", view, "", engine::Color{0, 0, 0, 0});
  auto* scroll = view->AddComponent<engine::ui::ScrollRect>();
  GameObject* content = engine::ui::CreateUiObject("Content", view);
  auto* rect = engine::ui::RectOf(content);
  // Anchored along the view's top edge with its pivot at the top, the content takes the view's
  // width and grows downwards. Its height starts at 0 and is set by FitContent: five rows are 930
  // and fit the view's 950, six are 1116 and scroll.
  rect->SetAnchors({0, 1}, {1, 1});
  rect->pivot = {0.5f, 1};
  rect->anchoredPosition = {0, 0};
  rect->sizeDelta = {0, 0};
  scroll->content = engine::MakeHandle(rect);
  popup->content = rect;
  // Both tabs fill the same content and Select shows one at a time, fading it in through the
  // CanvasGroup. The first letter of the name decides which handle is set, so it has to differ
  // between the two.
  for (const char* name : {"DayTasks", "AchvTasks"}) {
    GameObject* tab = uikit::Fill(engine::ui::CreateUiObject(name, content));
    tab->AddComponent<engine::ui::CanvasGroup>();
    StackRows(tab, 0);
    (name[0] == 'D' ? popup->dayTasks : popup->achvTasks) = tab->handle();
  }
  // A child of the view and not of the content, whose height is 0 when there are no rows.
  popup->emptyText = uikit::AddText("EmptyText", view, "", 44, {0.5f, 1}, {0, -160}, {760, 120});
  popup->emptyText->raycastTarget = false;

  uikit::AddCloseButton(w, On(popup, &TaskPopup::OnClose));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

// ---- shop -----------------------------------------------------------------------------------

GameObject* BuildShopItemTop2(GameObject* parent) {
  // The height equals that of the shop's Top2 group, which therefore has room for one such row.
  GameObject* row = engine::ui::CreateUiObject("ShopItemTop2", parent);
  uikit::Place(row, {0.5f, 1}, {0, 0}, {860, 190});
  auto* item = row->AddComponent<ShopItemTop2>();
  uikit::AddImage("Card", row, "UI/RowPanel", {0.5f, 0.5f}, {0, 0}, {860, 180})->raycastTarget = false;
  Picture("LifeIcon", row, "Icons/Life", {0, 0.5f}, {110, 0}, {136, 107});
  item->tip = uikit::AddText("Tip", row, "", 58, {0, 0.5f}, {400, 0}, {340, 100}, uikit::kInk, TextAnchor::MiddleLeft);
  item->tip->bold = true;
  item->btn = uikit::AddAnimatedButton("BuyBtn", row, "UI/ButtonGreen", {1, 0.5f}, {-160, 0}, {270, 124});
  item->price = IconLabel(item->btn, "Icons/Diamond", {64, 51}, 50, 110);
  return row;
}

GameObject* BuildShopItemCenter(GameObject* parent) {
  GameObject* row = engine::ui::CreateUiObject("ShopItemCenter", parent);
  uikit::Place(row, {0.5f, 1}, {0, 0}, {860, 170});
  auto* item = row->AddComponent<ShopItemCenter>();
  uikit::AddImage("Card", row, "UI/RowPanel", {0.5f, 0.5f}, {0, 0}, {860, 160})->raycastTarget = false;
  item->typeSp = {Sprite("Icons/Coin"), Sprite("Icons/Diamond"), Sprite("Icons/Life")};
  // The goods icons keep their own sizes; the holder shows them larger.
  GameObject* holder = uikit::Group("IconHolder", row, {0, 0.5f}, {110, 0}, {100, 100});
  // An icon of 86 by 89 shows as about 103 by 107. The scale sits on the holder, so a new size set
  // on the icon is enlarged as well.
  holder->transform.localScale = {1.2f, 1.2f, 1};
  item->icon = Picture("Icon", holder, "Icons/Coin", {0.5f, 0.5f}, {0, 0}, {86, 89});
  item->addNum =
      uikit::AddText("AddNum", row, "", 56, {0, 0.5f}, {390, 0}, {320, 100}, uikit::kInk, TextAnchor::MiddleLeft);
  item->addNum->bold = true;
  // Blue comes first and grey second, while the button lists of the task templates start with
  // grey.
  item->btnBgSp = {Sprite("UI/ButtonBlue"), Sprite("UI/ButtonGrey")};
  item->btn = uikit::AddAnimatedButton("AdBtn", row, "UI/ButtonBlue", {1, 0.5f}, {-160, 0}, {270, 120});
  item->btnBG = item->btn->GetComponent<engine::ui::Image>();
  item->ads = IconLabel(item->btn, "Icons/Advert", {62, 62}, 46, 110);
  return row;
}

GameObject* BuildShopPopup(GameObject* parent) {
  uikit::PopupShell shell = uikit::MakePopupShell("ShopPopup", parent, {960, 1640});
  GameObject* w = shell.window;
  // A little low, so that the top bar above the shop leaves its close button free.
  engine::ui::RectOf(w)->anchoredPosition = {0, -50};
  auto* popup = shell.root->AddComponent<ShopPopup>();

  // Title and the diamonds the player has.
  GameObject* top1 = uikit::Group("Top1", w, {0.5f, 1}, {0, -150}, {880, 240});
  popup->titleText = uikit::AddText("Title", top1, "", 62, {0.5f, 1}, {0, -58}, {700, 100}, uikit::kTitle);
  popup->titleText->bold = true;
  auto* strip = uikit::AddImage("DiamondStrip", top1, "UI/RowPanel", {0.5f, 0}, {0, 56}, {620, 100});
  strip->raycastTarget = false;
  GameObject* s = strip->gameObject();
  Picture("DiamondIcon", s, "Icons/Diamond", {0, 0.5f}, {70, 2}, {78, 62});
  popup->diamondText =
      uikit::AddText("DiamondText", s, "", 42, {0, 0.5f}, {270, 0}, {260, 70}, uikit::kInk, TextAnchor::MiddleLeft);
  popup->diamondNum =
      uikit::AddText("DiamondNum", s, "", 48, {1, 0.5f}, {-110, 0}, {180, 70}, uikit::kTitle, TextAnchor::MiddleRight);
  popup->diamondNum->bold = true;

  // The groups are placed by their centres below the window's top edge, so a change in one height
  // means moving those after it. Top2 runs from 280 to 470, Cen from 490 to 1270, and Bar starts
  // at 1285.
  GameObject* top2 = uikit::Group("Top2", w, {0.5f, 1}, {0, -375}, {880, 190});
  StackRows(top2, 0);

  // The advert offers under their caption.
  GameObject* cen = uikit::Group("Cen", w, {0.5f, 1}, {0, -880}, {880, 780});
  // Caption, rows and gaps share a height of 780: the caption's 70 and four rows of 170, each with
  // a gap of 6, make 774.
  StackRows(cen, 6);
  // The caption is the first child, so rows added later stack beneath it. Its text is read when
  // the builder runs, and no popup field keeps it.
  auto* caption = uikit::AddText("Caption", cen, Lang(1182), 42, {0.5f, 1}, {0, 0}, {860, 70}, uikit::kTitle);
  caption->bold = true;

  GameObject* bar = uikit::Group("Bar", w, {0.5f, 1}, {0, -1290}, {820, 10});
  Picture("Line", bar, "", {0.5f, 0.5f}, {0, 0}, {820, 6})->color = engine::Color{0.54f, 0.35f, 0.17f, 0.5f};
  GameObject* bot1 = uikit::Group("Bot1", w, {0.5f, 1}, {0, -1345}, {860, 70});
  uikit::AddText("ResetNote", bot1, Lang(1183), 36, {0.5f, 0.5f}, {0, 0}, {860, 70})->raycastTarget = false;
  GameObject* bot2 = uikit::Group("Bot2", w, {0.5f, 1}, {0, -1475}, {380, 130});
  AnimatedButton* done = uikit::AddAnimatedButton("BackBtn", bot2, "UI/ButtonOrange", {0.5f, 0.5f}, {0, 0}, {360, 124},
                                                  On(popup, &ShopPopup::OnClose));
  uikit::AddLabel(done, Lang(1184), 50)->bold = true;

  popup->top1 = top1->handle();
  popup->top2 = top2->handle();
  popup->cen = cen->handle();
  popup->bar = bar->handle();
  popup->bot1 = bot1->handle();
  popup->bot2 = bot2->handle();
  uikit::AddCloseButton(w, On(popup, &ShopPopup::OnClose));
  uikit::AddPopupAnimator(shell);
  return shell.root;
}

}  // namespace

// The paths are the contract with the callers: TaskPopup::AddRows asks for "Prefab/TaskItem" and
// WebPopup for "Popups/TaskPopup", so this has to run before either is opened.
void RegisterTaskShopTemplates(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/TaskPopup", BuildTaskPopup);
  resources.RegisterTemplate("Prefab/TaskItem", BuildTaskItem);
  resources.RegisterTemplate("Popups/ShopPopup", BuildShopPopup);
  resources.RegisterTemplate("Prefab/ShopItemTop2", BuildShopItemTop2);
  resources.RegisterTemplate("Prefab/ShopItemCenter", BuildShopItemCenter);
}

}  // namespace pq

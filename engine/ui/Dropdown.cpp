/*
 * Keeps a chosen index into a list of options and builds the pop-up list from scratch at each
 * opening. Show creates two canvases, a transparent catcher and above it the rows; a click on a
 * row comes back through Pick, a click on the catcher through Hide. Both refer to the dropdown by
 * Handle, and the dropdown holds Handles to both canvases, so either side may be destroyed first.
 * The list is a snapshot: options changed while it is open appear at the next opening.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

// One entry of the open list.
class DropdownItem : public Component, public IPointerClickHandler {
 public:
  DropdownItem(Handle<Dropdown> owner, int index) : owner_(std::move(owner)), index_(index) {}
  void OnPointerClick(PointerEventData&) override {
    // The rows are not children of the dropdown, so it may be gone by the time of the click; the
    // click then does nothing.
    if (Dropdown* d = owner_.get()) d->Pick(index_);
  }
  void Describe(nlohmann::json& out) const override {
    if (Dropdown* d = owner_.get()) out["selected"] = d->value() == index_;
  }

 private:
  Handle<Dropdown> owner_;
  int index_;
};

// The full-screen catcher under the open list: a click on it closes the list.
class DropdownBlocker : public Component, public IPointerClickHandler {
 public:
  explicit DropdownBlocker(Handle<Dropdown> owner) : owner_(std::move(owner)) {}
  void OnPointerClick(PointerEventData&) override {
    if (Dropdown* d = owner_.get()) d->Hide();
  }

 private:
  Handle<Dropdown> owner_;
};

}  // namespace

// Clamps on reading as well, because options is public and may shrink after value_ was stored: a
// stored 4 with three options left reads as 2. With no options the result is 0, which is then not
// a usable index.
int Dropdown::value() const {
  if (options.empty()) return 0;
  return std::clamp(value_, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValueWithoutNotify(int v) {
  value_ = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  RefreshShownValue();
}

void Dropdown::SetValue(int v) {
  // The comparison uses clamped values: with three options and 2 chosen, SetValue(9) stores 2
  // again and raises no event. Listeners run after the caption has been refreshed.
  int before = value();
  SetValueWithoutNotify(v);
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& t : texts) options.push_back({t, nullptr});
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  // The choice goes back to 0 without telling onValueChanged.
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Text* caption = captionText.get();
  if (!caption) return;
  caption->text = options.empty() ? std::string() : options[value()].text;
}

bool Dropdown::IsInteractable() const { return interactable && CanvasGroup::InteractableOf(*gameObject()); }

void Dropdown::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  if (expanded())
    Hide();
  else
    Show();
}

void Dropdown::Pick(int index) {
  // Closing first means that listeners of onValueChanged find the dropdown already collapsed and
  // may open it again.
  Hide();
  SetValue(index);
}

void Dropdown::Show() {
  if (expanded() || options.empty() || !isActiveAndEnabled()) return;
  RectTransform* own = gameObject()->GetComponent<RectTransform>();
  if (!own) return;
  Rect at = own->canvasRect();
  // A positive itemHeight wins, then the dropdown's own height, then 60 if that height is not
  // positive either.
  float rowHeight = itemHeight > 0 ? itemHeight : (at.height > 0 ? at.height : 60);
  float listHeight = rowHeight * static_cast<float>(options.size());
  int fontSize = captionText ? captionText->fontSize : 40;
  Handle<Dropdown> self = HandleAs(this);

  // One sorting order below the list, so the hit test reaches the rows before the catcher.
  GameObject* blocker = CreateCanvas("Blocker", kListSortingOrder - 1);
  auto* catcher = blocker->AddComponent<Image>();
  // Invisible but still a raycast target, since the hit test does not look at colour.
  catcher->color = Color::clear();
  blocker->AddComponent<DropdownBlocker>(self);
  blocker_ = blocker->handle();

  GameObject* list = CreateCanvas("Dropdown List", kListSortingOrder);
  list_ = list->handle();
  GameObject* panel = CreateUiObject("Items", list);
  auto* prt = RectOf(panel);
  // With both anchors in the lower left corner, the canvas coordinates of the dropdown can be used
  // directly as anchoredPosition.
  prt->SetAnchors({0, 0}, {0, 0});
  // Below the dropdown when it fits, else on the side with more room.
  float below = at.y, above = Canvas::kHeight - (at.y + at.height);
  // Five rows of 60 need 300: with 200 below and 500 above the list opens upwards; with 200 below
  // and 150 above it opens downwards although it does not fit.
  bool downwards = below >= listHeight || below >= above;
  // The pivot is the edge that touches the dropdown, so the list grows away from it: its top edge
  // when opening downwards, its bottom edge when opening upwards.
  prt->pivot = downwards ? Vec2{0, 1} : Vec2{0, 0};
  prt->anchoredPosition = downwards ? Vec2{at.x, at.y} : Vec2{at.x, at.y + at.height};
  prt->sizeDelta = {at.width, listHeight};
  panel->AddComponent<Image>()->color = listColor;

  for (size_t i = 0; i < options.size(); ++i) {
    GameObject* item = CreateUiObject("Item " + std::to_string(i), panel);
    auto* irt = RectOf(item);
    // Rows span the panel's width and hang from its top edge; with a row height of 60, row 2
    // starts 120 below it.
    irt->SetAnchors({0, 1}, {1, 1});
    irt->pivot = {0.5f, 1};
    irt->anchoredPosition = {0, -rowHeight * static_cast<float>(i)};
    irt->sizeDelta = {0, rowHeight};
    auto* bg = item->AddComponent<Image>();
    bg->color = static_cast<int>(i) == value() ? selectedItemColor : itemColor;
    if (options[i].image) bg->sprite = options[i].image;
    item->AddComponent<DropdownItem>(self, static_cast<int>(i));

    GameObject* label = CreateUiObject("Item Label", item);
    RectOf(label)->Stretch();
    RectOf(label)->SetOffsetMin({20, 0});
    auto* text = label->AddComponent<Text>();
    text->text = options[i].text;
    text->fontSize = fontSize;
    text->color = itemTextColor;
    text->alignment = TextAnchor::MiddleLeft;
    // Leaves the pointer to the row's image behind the label.
    text->raycastTarget = false;
  }
}

void Dropdown::Hide() {
  if (GameObject* l = list_.get()) Destroy(l);
  if (GameObject* b = blocker_.get()) Destroy(b);
  // Clearing the handles makes expanded() false at once, without waiting for the destruction to
  // finish. Calling Hide on a closed list does nothing.
  list_ = nullptr;
  blocker_ = nullptr;
}

void Dropdown::Describe(nlohmann::json& out) const {
  out["value"] = value();
  nlohmann::json texts = nlohmann::json::array();
  for (const auto& o : options) texts.push_back(o.text);
  out["options"] = std::move(texts);
}

}  // namespace engine::ui

// Dropdown: shows the chosen option in its caption; a click opens a list of the options and a
// click on one of them picks it (onValueChanged is told when the value changes). While the
// list is open a full-screen "Blocker" lies under it; a click anywhere else closes the list.
// The list is made of top-level canvases drawn above every other canvas:
//   "Blocker" and "Dropdown List" / "Items" / "Item 0", "Item 1", ... (each with "Item Label")
// It is removed when an option is picked, on a click outside, or when the dropdown is
// disabled or destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Sprite.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class Text;

class Dropdown : public Component, public IPointerClickHandler {
 public:
  static constexpr int kListSortingOrder = 30000;

  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };

  std::vector<OptionData> options;
  Handle<Text> captionText;
  bool interactable = true;
  UiEvent<int> onValueChanged;
  // Look of the opened list. itemHeight 0: the dropdown's own height.
  float itemHeight = 0;
  Color listColor = Color::white();
  Color itemColor = Color::white();
  Color selectedItemColor{0.85f, 0.85f, 0.85f, 1};
  Color itemTextColor = Color::black();

  int value() const;
  void SetValue(int v);
  void SetValueWithoutNotify(int v);
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  // Writes the chosen option's text to the caption.
  void RefreshShownValue();

  void Show();
  void Hide();
  bool expanded() const { return list_.alive(); }
  // The open list's root object, or nullptr.
  GameObject* list() const { return list_.get(); }

  bool IsInteractable() const;
  // Called by the list: picks option `index` and closes the list.
  void Pick(int index);

  void OnPointerClick(PointerEventData& data) override;
  void Describe(nlohmann::json& out) const override;

 protected:
  void OnDisable() override { Hide(); }

 private:
  int value_ = 0;
  Handle<GameObject> list_;
  Handle<GameObject> blocker_;
};

}  // namespace engine::ui

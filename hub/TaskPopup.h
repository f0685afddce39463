// TaskPopup ("Popups/TaskPopup"): the player's daily and achievement tasks in two tabs, one
// TaskItem row per task. The daily tab is selected when the popup is created; the rows come
// from a fresh task list fetched behind the loading overlay when the popup starts.
#pragma once

#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "ui/Popup.h"

namespace engine {
struct Sprite;
namespace ui {
class Image;
class RectTransform;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class TaskPopup : public Popup {
 public:
  static constexpr float kRowHeight = 186;

  engine::ui::Text* title = nullptr;
  engine::ui::Text* aaily = nullptr;  // caption of the daily tab
  engine::ui::Text* achv = nullptr;   // caption of the achievement tab
  // Tab backgrounds and caption colours: 0 not selected, 1 selected (filled by the template).
  std::vector<std::shared_ptr<engine::Sprite>> spList;
  std::vector<engine::Color> colorList;
  engine::Handle<engine::GameObject> dayTasks;
  engine::ui::Image* dayImg = nullptr;
  engine::ui::Text* dayText = nullptr;
  engine::Handle<engine::GameObject> achvTasks;
  engine::ui::Image* achvImg = nullptr;
  engine::ui::Text* achvText = nullptr;
  engine::ui::RectTransform* content = nullptr;
  engine::ui::Text* emptyText = nullptr;  // shown over a tab without rows

  void UpdateLang();
  void OnDayTask();
  void OnAchvTask();
  void OnClose() { Close(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update(const engine::Time&) override;

 private:
  void Select(bool daily);
  // Rows under the selected tab; the content's height and the empty note follow them.
  void FitContent();
  void AddRows();

  bool daily_ = true;
  int shownRows_ = -1;
};

}  // namespace pq

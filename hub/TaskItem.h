// TaskItem ("Prefab/TaskItem"): one row of the task popup: the task line with its progress,
// the coin reward and the claim button. A completed task is claimed by a rewarded advert; the
// server pays, the reward popup shows the coins and its OK removes the row.
// Lifetime: a child of the task popup's tab container, destroyed with it or after its claim.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/TaskItemData.h"
#include "engine/Component.h"

namespace engine {
struct Sprite;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class AnimatedButton;

class TaskItem : public engine::Component {
 public:
  engine::ui::Text* task = nullptr;       // the task line with its progress
  engine::ui::Text* rewardNum = nullptr;  // "+" and the coins
  engine::ui::Text* btnText = nullptr;
  AnimatedButton* btn = nullptr;
  engine::ui::Image* progress = nullptr;  // filled by the share of the condition reached
  engine::ui::Image* typeIcon = nullptr;  // what the task counts
  // Claim-button backgrounds: 0 not claimable, 1 claimable (filled by the template).
  std::vector<std::shared_ptr<engine::Sprite>> spList;
  // Task icons: 0 levels (types 1 and 2), 1 wheel spins (type 3) (filled by the template).
  std::vector<std::shared_ptr<engine::Sprite>> typeSp;

  TaskItemData item;

  // The task-line formats of the current language, by task type.
  static std::string task1();
  static std::string task2();
  static std::string task3();
  // The task line of `t` in the current language. A type without a format of its own shows
  // the server's title with the progress.
  static std::string Caption(const TaskItemData& t);

  void Init(const TaskItemData& data);
  // The claim button: a rewarded advert, then the server's reward.
  void OnClaim();
};

}  // namespace pq

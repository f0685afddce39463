/*
 * Fills one task row from its data and carries its claim through advert, server reward and coin
 * popup. Init copies the task into item and derives the line, the bar and the button state from
 * it; OnClaim later reads that same copy, so Init has to run first. The claim is a chain of
 * callbacks, and the row may be destroyed before the next one runs, so the reward steps look it up
 * again through a handle.
 */
#include "hub/TaskItem.h"

#include <algorithm>

#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "ui/AnimatedButton.h"
#include "ui/LevelScene.h"
#include "ui/shared/CongratulationsPopup.h"

namespace pq {

namespace {

// Replaces "{0}", "{1}", "{2}" in `format` by the given values.
std::string Fill(std::string format, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string key = "{" + std::to_string(i) + "}";
    // The search goes on behind the inserted value, so a value is not scanned again for the same
    // key. With the values 4, 3 and 4, "Pass {0} level({1}/{2})" becomes "Pass 4 level(3/4)".
    for (size_t at = format.find(key); at != std::string::npos; at = format.find(key, at + values[i].size()))
      format.replace(at, key.size(), values[i]);
  }
  return format;
}

int Lang() { return LangManager::GetInstance().lang(); }

}  // namespace

std::string TaskItem::task1() {
  switch (Lang()) {
    case 1:
      return "通过{0}关({1}/{2})";
    case 2:
      return "通過{0}關({1}/{2})";
    default:
      return "Pass {0} level({1}/{2})";
  }
}

std::string TaskItem::task2() {
  switch (Lang()) {
    case 1:
      return "通过第{0}关({1}/{2})";
    case 2:
      return "通過第{0}關({1}/{2})";
    default:
      return "Pass the {0} level({1}/{2})";
  }
}

std::string TaskItem::task3() {
  switch (Lang()) {
    case 1:
      return "大转盘{0}次({1}/{2})";
    case 2:
      return "大轉盤{0}次({1}/{2})";
    default:
      return "Spin {0} times({1}/{2})";
  }
}

std::string TaskItem::Caption(const TaskItemData& t) {
  std::string format;
  switch (t.taskType) {
    case 1:
      format = task1();
      break;
    case 2:
      format = task2();
      break;
    case 3:
      format = task3();
      break;
    default:
      // The title goes through Fill as well, so a {0} in it is replaced by the condition.
      format = t.taskTitle.value_or("") + "({1}/{2})";
  }
  return Fill(format, {std::to_string(t.taskCondition), std::to_string(t.currentNum), std::to_string(t.taskCondition)});
}

void TaskItem::Init(const TaskItemData& data) {
  item = data;
  if (task) task->text = Caption(item);
  if (rewardNum) rewardNum->text = "+" + std::to_string(item.taskRewardGold);
  if (btnText) btnText->text = LangManager::GetInstance().UpdateLang(1044);
  if (progress) {
    // 3 of 4 gives 0.75. A condition of zero or less counts as full, which avoids the division;
    // the clamp holds counts beyond the condition at 1.
    float share = item.taskCondition > 0 ? static_cast<float>(item.currentNum) / item.taskCondition : 1.0f;
    progress->SetFillAmount(std::clamp(share, 0.0f, 1.0f));
  }
  if (typeIcon && typeSp.size() > 1) typeIcon->sprite = typeSp[item.taskType == 3 ? 1 : 0];
  const bool claimable = item.currentNum >= item.taskCondition;
  if (btn) {
    if (auto* image = btn->GetComponent<engine::ui::Image>(); image && spList.size() > 1)
      image->sprite = spList[claimable ? 1 : 0];
    btn->interactable = claimable;
  }
}

void TaskItem::OnClaim() {
  auto self = engine::MakeHandle(this);
  KoraAdsManager::ShowRewardAd(
      [self] {
        TaskItem* row = self.get();
        GameRoot* root = GameRoot::Instance;
        if (!row || !root) return;
        root->GetTaskReward(row->item, [self] {
          // Sent before the checks below, so the event goes out even if the row or the scene is
          // gone.
          EventCenter::GetInstance().EventTrigger("CheckTaskRedDot");
          TaskItem* claimed = self.get();
          engine::GameObject* host = engine::GameObject::Find("LevelScene");
          LevelScene* scene = host ? host->GetComponent<LevelScene>() : nullptr;
          if (!claimed || !scene) return;
          // Copied so that the amount in the popup no longer depends on the row.
          const int32_t gold = claimed->item.taskRewardGold;
          scene->OpenPopup<CongratulationsPopup>("Popups/CongratulationsPopup",
                                                 [self, gold](CongratulationsPopup* popup) {
                                                   popup->Init(gold, 1, [self] {
                                                     // With the row destroyed the row count drops, from
                                                     // which TaskPopup::FitContent shortens the list.
                                                     if (TaskItem* r = self.get()) engine::Destroy(r->gameObject());
                                                   });
                                                 });
        });
      },
      [](KoraAdError) {
        if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(10003);
      });
}

}  // namespace pq

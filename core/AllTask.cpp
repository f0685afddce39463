/*
 * Tells whether a task reward is waiting and converts tasks to and from JSON.
 */
#include "core/AllTask.h"

#include "core/ReplyReader.h"
#include "framework/LogMgr.h"
#include "protocol/Replies.h"

namespace pq {

namespace {

// Reaching the target is enough: 3 of 3 counts, 2 of 3 does not. An empty list gives false.
bool AnyClaimable(const OrderedDict<std::int32_t, TaskItemData>& tasks) {
  for (const auto& [id, task] : tasks)
    if (task.currentNum >= task.taskCondition) return true;
  return false;
}

}  // namespace

// Stops at the first list with a hit, so each call logs one line, and a waiting daily reward goes
// unlogged while an achievement is claimable.
bool AllTask::CheckTaskRedDot() const {
  if (AnyClaimable(achievementTasks)) {
    LogMgr::GetInstance().Log("成就奖励待领取");
    return true;
  }
  if (AnyClaimable(dayTasks)) {
    LogMgr::GetInstance().Log("每日奖励待领取");
    return true;
  }
  LogMgr::GetInstance().Log("没奖励");
  return false;
}

void to_json(Json& j, const TaskItemData& t) {
  j = {{"taskId", t.taskId},
       {"taskBigType", t.taskBigType},
       {"taskType", t.taskType},
       {"taskTitle", t.taskTitle},
       {"currentNum", t.currentNum},
       {"taskCondition", t.taskCondition},
       {"taskRewardGold", t.taskRewardGold}};
}

void from_json(const Json& j, TaskItemData& t) {
  ReplyReader::Field(j, protocol::Task::taskId, t.taskId);
  ReplyReader::Field(j, protocol::Task::taskBigType, t.taskBigType);
  ReplyReader::Field(j, protocol::Task::taskType, t.taskType);
  ReplyReader::Field(j, protocol::Task::taskTitle, t.taskTitle);
  ReplyReader::Field(j, protocol::Task::currentNum, t.currentNum);
  ReplyReader::Field(j, protocol::Task::taskCondition, t.taskCondition);
  ReplyReader::Field(j, protocol::Task::taskRewardGold, t.taskRewardGold);
}

// The dictionary keys are dropped, since each written task carries its own taskId.
void to_json(Json& j, const AllTask& all) {
  auto list = [](const OrderedDict<std::int32_t, TaskItemData>& tasks) {
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    Json out = Json::array();
    for (const auto& [id, task] : tasks) out.push_back(task);
    return out;
  };
  j = {{"achievementTasks", list(all.achievementTasks)}, {"dayTasks", list(all.dayTasks)}};
}

}  // namespace pq

// TaskItemData: one daily or achievement task as the server lists it, filled from JSON by
// field name. Plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/JsonManager.h"

namespace pq {

struct TaskItemData {
  std::int32_t taskId = 0;
  std::int32_t taskBigType = 0;
  std::int32_t taskType = 0;  // 1, 2 or 3: the caption format
  std::optional<std::string> taskTitle;
  std::int32_t currentNum = 0;     // progress
  std::int32_t taskCondition = 0;  // target
  std::int32_t taskRewardGold = 0;
};

void to_json(Json& j, const TaskItemData& t);
void from_json(const Json& j, TaskItemData& t);

}  // namespace pq

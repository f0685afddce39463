// AllTask: the daily and achievement tasks of the last task list, keyed by taskId in list
// order. Owned by UserManager and replaced whole by every task list.
#pragma once

#include <cstdint>

#include "core/TaskItemData.h"
#include "framework/OrderedDict.h"

namespace pq {

class AllTask {
 public:
  OrderedDict<std::int32_t, TaskItemData> achievementTasks;
  OrderedDict<std::int32_t, TaskItemData> dayTasks;

  // Whether some task can be claimed (progress reached its target), achievements first.
  bool CheckTaskRedDot() const;
};

void to_json(Json& j, const AllTask& all);

}  // namespace pq

// LuckyIcon: the wheel's icons by item id, mapped at start-up from the three scene icons.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Sprite.h"
#include "framework/OrderedDict.h"

namespace pq {

struct LuckyIcon {
  OrderedDict<std::int32_t, std::shared_ptr<engine::Sprite>> icons;
};

}  // namespace pq

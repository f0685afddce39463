// HorizontalLayoutGroup: lays out its children left to right (see LayoutGroup).
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine::ui {

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  HorizontalLayoutGroup() : LayoutGroup(false) {}
};

}  // namespace engine::ui

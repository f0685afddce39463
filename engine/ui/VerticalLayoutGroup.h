// VerticalLayoutGroup: lays out its children top to bottom (see LayoutGroup).
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine::ui {

class VerticalLayoutGroup : public LayoutGroup {
 public:
  VerticalLayoutGroup() : LayoutGroup(true) {}
};

}  // namespace engine::ui

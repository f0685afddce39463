// LayoutElement: what a layout group should know about one child: leave it out, or the size
// it prefers (a negative value: no preference, the child's current size is used).
#pragma once

#include "engine/Component.h"

namespace engine::ui {

class LayoutElement : public Component {
 public:
  bool ignoreLayout = false;
  float preferredWidth = -1;
  float preferredHeight = -1;
};

}  // namespace engine::ui

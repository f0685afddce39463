// ContentSizeFitter: sizes its object to what its content prefers, per axis: the preferred
// size of the layout group on the same object (else of its LayoutElement). Used on a scroll
// view's content so that it grows with its items. Runs in LateUpdate and from the layout
// group on its object; FitNow() applies it at once.
#pragma once

#include "engine/Component.h"

namespace engine::ui {

class ContentSizeFitter : public Component {
 public:
  enum class FitMode { Unconstrained, PreferredSize };

  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void FitNow();

 protected:
  void LateUpdate(const Time&) override { FitNow(); }
};

}  // namespace engine::ui

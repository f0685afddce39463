// SmallTip: the short-lived message strip ("Prefab/SmallTip", placed under "TopCanvas").
// Show(tipId) fades it in, holds it and fades it out; the strip destroys itself 1.15 s
// after Show. Tips are not queued: each request makes its own strip.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine::ui {
class CanvasGroup;
class Text;
}  // namespace engine::ui

namespace pq {

class SmallTip : public engine::Component {
 public:
  engine::ui::CanvasGroup* canvasGroup = nullptr;  // on the strip's own object
  engine::ui::Text* tipText = nullptr;             // a child of the strip

  // Shows the language-table text `tipId`.
  void Show(int tipId);

 private:
  engine::Routine ShowRoutine();
};

}  // namespace pq

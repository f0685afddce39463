// SafeAreaPanel: on the object "Safe", the parent of every popup, panel and the top bar.
// When it is created it fits the layout to the screen's safe area once: without a bottom
// inset (every desktop window) the elements of rectTransforms end 153 units below the top
// (beneath the top bar) and those of rectTransforms2 sit 153 above their anchor; with an
// inset the panel shrinks to the safe area. Does nothing while no root object exists.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine::ui {
class RectTransform;
}

namespace pq {

class SafeAreaPanel : public engine::Component {
 public:
  engine::ui::RectTransform* _rectTransform = nullptr;
  // Elements of the layout moved for the safe area (set by the layout; children of the
  // panel's scene, they live as long as it does).
  std::vector<engine::ui::RectTransform*> rectTransforms;
  std::vector<engine::ui::RectTransform*> rectTransforms2;
  std::vector<engine::ui::RectTransform*> rectTransforms3;
  std::vector<engine::ui::RectTransform*> safeUI;

  // The screen's safe area in pixels, origin lower left: the whole screen on the desktop.
  static engine::Rect ScreenSafeArea();
  static engine::Vec2 ScreenSize();

  void RefreshPanel(engine::Rect safeArea) { RefreshPanel(safeArea, ScreenSize()); }
  void RefreshPanel(engine::Rect safeArea, engine::Vec2 screenSize);

 protected:
  void Awake() override;
};

}  // namespace pq

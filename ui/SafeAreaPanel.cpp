/*
 * Lays out UI elements for the screen's safe area. The area's y picks one of two layouts: zero
 * applies fixed offsets and stops, while any other value also sets this panel's anchors as
 * fractions of the screen. ScreenSafeArea starts at (0, 0), so Awake takes the zero layout.
 */
#include "ui/SafeAreaPanel.h"

#include <sstream>

#include "core/GameRoot.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "framework/LogMgr.h"

namespace pq {

namespace {

std::string Pair(float a, float b) {
  std::ostringstream s;
  s << "(" << a << ", " << b << ")";
  return s.str();
}

}  // namespace

engine::Vec2 SafeAreaPanel::ScreenSize() { return engine::ui::Canvas::kReferenceSize; }

engine::Rect SafeAreaPanel::ScreenSafeArea() {
  engine::Vec2 size = ScreenSize();
  return {0, 0, size.x, size.y};
}

void SafeAreaPanel::Awake() {
  _rectTransform = engine::ui::RectOf(gameObject());
  RefreshPanel(ScreenSafeArea());
}

void SafeAreaPanel::RefreshPanel(engine::Rect safeArea, engine::Vec2 screenSize) {
  GameRoot* root = GameRoot::Instance;
  // Without a GameRoot nothing is laid out, not even the offsets.
  if (!root) return;
  root->safeY = safeArea.y;
  LogMgr& log = LogMgr::GetInstance();
  if (safeArea.y == 0) {
    // This shift is relative: a second call with y at 0 subtracts another 50.
    for (auto* r : safeUI)
      if (r) r->anchoredPosition = {r->anchoredPosition.x, r->anchoredPosition.y - 50};
    log.Log("安全区域 anchorMin::" + Pair(safeArea.x, safeArea.y));
    for (auto* r : rectTransforms)
      if (r) r->SetOffsetMax({0, -153});
    for (auto* r : rectTransforms2)
      if (r) r->anchoredPosition = {0, 153};
    return;
  }
  log.Log("安全区域 anchorMin::" + Pair(safeArea.x, safeArea.y));
  for (auto* r : rectTransforms3)
    if (r) r->anchoredPosition = {0, -153};
  log.Log("安全区域 anchorMax::" + Pair(safeArea.x + safeArea.width, safeArea.y + safeArea.height) +
          " /safeArea.position::" + Pair(safeArea.x, safeArea.y) +
          " /safeArea.size::" + Pair(safeArea.width, safeArea.height));
  // An area at (0, 100) sized 1000 by 1800 on a 1000 by 2000 screen gives anchors (0, 0.05) and
  // (1, 0.95); the size test prevents division by zero.
  if (_rectTransform && screenSize.x > 0 && screenSize.y > 0)
    _rectTransform->SetAnchors(
        {safeArea.x / screenSize.x, safeArea.y / screenSize.y},
        {(safeArea.x + safeArea.width) / screenSize.x, (safeArea.y + safeArea.height) / screenSize.y});
}

}  // namespace pq

/*
 * Measures the content once and applies the result along each axis set to PreferredSize; an
 * unconstrained axis keeps its size, and an object with no RectTransform is left alone.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/GameObject.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

void ContentSizeFitter::FitNow() {
  if (horizontalFit == FitMode::Unconstrained && verticalFit == FitMode::Unconstrained) return;
  RectTransform* rt = gameObject()->GetComponent<RectTransform>();
  if (!rt) return;
  // Both axes are measured before either is written, so the height comes from the layout as it was
  // at the old width.
  Vec2 wanted = LayoutGroup::PreferredSizeOf(*rt);
  if (horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(0, wanted.x);
  if (verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(1, wanted.y);
}

}  // namespace engine::ui

#include "match3/ProgressBar.h"

#include "engine/ui/RectTransform.h"

namespace pq {

void ProgressBar::Fill(int32_t s1, int32_t s2, int32_t s3) {
  if (auto* bar = progressBarImage.get()) bar->SetFillAmount(0);
  star1 = s1;
  star2 = s2;
  star3 = s3;
  for (auto* star : {star1Image.get(), star2Image.get(), star3Image.get()})
    if (star) star->Deactivate();
  PlaceStars();
}

int32_t ProgressBar::GetProgressValue(int32_t value) const {
  if (star3 == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(value) * 100 / star3);
}

void ProgressBar::UpdateProgressBar(int32_t score) {
  engine::ui::Image* bar = progressBarImage.get();
  if (bar) bar->SetFillAmount(static_cast<float>(GetProgressValue(score)) / 100.0f);
  const int32_t thresholds[3] = {star1, star2, star3};
  ProgressStar* stars[3] = {star1Image.get(), star2Image.get(), star3Image.get()};
  for (int k = 0; k < 3; ++k)
    if (stars[k] && thresholds[k] <= score && !stars[k]->active()) stars[k]->Activate();

  PlaceStars();
}

void ProgressBar::PlaceStars() {
  engine::ui::Image* bar = progressBarImage.get();
  engine::ui::RectTransform* barRect = bar ? engine::ui::RectOf(bar->gameObject()) : nullptr;
  if (!barRect) return;
  const int32_t thresholds[3] = {star1, star2, star3};
  ProgressStar* stars[3] = {star1Image.get(), star2Image.get(), star3Image.get()};
  const engine::Vec2 at = barRect->anchoredPosition;
  const float width = barRect->rect().width;
  const float y = at.y * 1.2f - 5;
  const float offsets[2] = {-20, -10};
  for (int k = 0; k < 3; ++k) {
    engine::ui::RectTransform* rect = stars[k] ? engine::ui::RectOf(stars[k]->gameObject()) : nullptr;
    if (!rect) continue;
    const float x =
        k < 2 ? at.x * 1.2f + width * (static_cast<float>(GetProgressValue(thresholds[k])) / 100.0f) + offsets[k]
              : at.x * 1.2f + width + 15;
    rect->anchoredPosition = {x, y};
  }
}

}  // namespace pq

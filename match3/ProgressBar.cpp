#include "match3/ProgressBar.h"

#include <algorithm>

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

// Each star sits over the point of the bar its score reaches, the third at the bar's end and
// inside it. Stars that would cover each other move apart towards the start, so close
// thresholds still show three stars.
void ProgressBar::PlaceStars() {
  engine::ui::Image* bar = progressBarImage.get();
  engine::ui::RectTransform* barRect = bar ? engine::ui::RectOf(bar->gameObject()) : nullptr;
  if (!barRect) return;
  const int32_t thresholds[3] = {star1, star2, star3};
  ProgressStar* stars[3] = {star1Image.get(), star2Image.get(), star3Image.get()};
  const engine::Vec2 at = barRect->anchoredPosition;
  const float width = barRect->rect().width;
  float x = width;
  for (int k = 2; k >= 0; --k) {
    engine::ui::RectTransform* rect = stars[k] ? engine::ui::RectOf(stars[k]->gameObject()) : nullptr;
    if (!rect) continue;
    const float half = rect->rect().width / 2;
    const float wanted = width * static_cast<float>(GetProgressValue(thresholds[k])) / 100.0f;
    const float limit = k == 2 ? width - half : x - 2 * half - 2;  // the next star's centre, less a star
    x = std::max(half, std::min(wanted, limit));
    rect->anchoredPosition = {at.x + x, at.y};
  }
}

}  // namespace pq

// ProgressBar: the level's score bar. Its fill shows the score in whole percents of the
// three-star score; the three stars sit along it at their thresholds and light up once
// reached. The bar and the stars must share their parent and their anchors, with the
// bar's pivot at its left end (the stars are placed from the bar's position).
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Image.h"
#include "match3/ProgressStar.h"

namespace pq {

class ProgressBar : public engine::Component {
 public:
  engine::Handle<engine::ui::Image> progressBarImage;
  engine::Handle<ProgressStar> star1Image, star2Image, star3Image;
  int32_t star1 = 0, star2 = 0, star3 = 0;

  // Empties the bar, puts the stars out, keeps the three thresholds and places the stars.
  void Fill(int32_t s1, int32_t s2, int32_t s3);
  // `value` in whole percents of the three-star score (0 while that score is 0).
  int32_t GetProgressValue(int32_t value) const;
  // The fill for `score`, the stars reached lit, and the stars placed along the bar.
  void UpdateProgressBar(int32_t score);

 private:
  // The stars along the bar at their thresholds' share of the three-star score.
  void PlaceStars();
};

}  // namespace pq

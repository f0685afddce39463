// Where the 1080 × 1920 canvas sits in an output of some pixel size: scaled as large as it fits,
// centred, with bars on the sides that are left over (letterboxing). Converts between canvas
// units (origin lower left, y up) and output pixels (origin upper left, y down).
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/Math.h"
#include "engine/ui/Canvas.h"

namespace engine::sdl {

struct Viewport {
  float scale = 1;                                                 // output pixels per canvas unit
  float x = 0, y = 0;                                              // upper-left corner of the canvas in the output
  float width = ui::Canvas::kWidth, height = ui::Canvas::kHeight;  // canvas size in output pixels
  int outputWidth = static_cast<int>(ui::Canvas::kWidth);
  int outputHeight = static_cast<int>(ui::Canvas::kHeight);

  static Viewport Fit(int outputWidth, int outputHeight) {
    Viewport v;
    v.outputWidth = std::max(outputWidth, 1);
    v.outputHeight = std::max(outputHeight, 1);
    v.scale = std::min(v.outputWidth / ui::Canvas::kWidth, v.outputHeight / ui::Canvas::kHeight);
    v.width = ui::Canvas::kWidth * v.scale;
    v.height = ui::Canvas::kHeight * v.scale;
    // Whole-pixel bars keep the canvas edges sharp.
    v.x = std::floor((v.outputWidth - v.width) * 0.5f);
    v.y = std::floor((v.outputHeight - v.height) * 0.5f);
    return v;
  }

  Vec2 CanvasToPixel(Vec2 c) const { return {x + c.x * scale, y + (ui::Canvas::kHeight - c.y) * scale}; }
  Vec2 PixelToCanvas(Vec2 p) const { return {(p.x - x) / scale, ui::Canvas::kHeight - (p.y - y) / scale}; }
  // A canvas rectangle as an output rectangle: {left, top, width, height} in pixels.
  Rect CanvasRectToPixels(const Rect& r) const {
    Vec2 topLeft = CanvasToPixel({r.x, r.y + r.height});
    return {topLeft.x, topLeft.y, r.width * scale, r.height * scale};
  }
};

}  // namespace engine::sdl

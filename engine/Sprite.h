// A sprite: a named image from assets/ (vector art or a bitmap), or one made at run time
// (downloaded pictures, one-colour fills). The desktop backend rasterises and caches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

struct Sprite {
  std::string name;                 // e.g. "Blocks/Red"
  std::string file;                 // full path of the source file; empty for run-time sprites
  float width = 100, height = 100;  // natural size in canvas units
  float pixelsPerUnit = 100;
  // Run-time sprites carry their pixels (RGBA, row-major) or encoded bytes to decode.
  int pixelWidth = 0, pixelHeight = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> encoded;
  // Nine-slice border in canvas units (left, bottom, right, top) for sliced images.
  float border[4] = {0, 0, 0, 0};
};

}  // namespace engine

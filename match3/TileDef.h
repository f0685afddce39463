// TileDef: a cell coordinate of the board (column x, row y; row 0 is the top).
#pragma once

#include <cstdint>

namespace pq {

struct TileDef {
  int32_t x = 0;
  int32_t y = 0;
  TileDef() = default;
  TileDef(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  bool operator==(const TileDef&) const = default;
};

}  // namespace pq

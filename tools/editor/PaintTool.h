// PaintTool: what a stroke of the level editor puts into a cell (a colour, a random cell, a
// hole, ice or its removal, a stone, a ball, a collectable, a booster) and the mirror modes
// that repeat a stroke on the opposite side of the board, so shaped boards stay symmetric.
// Plain values; the cells are written in the level file's own JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/JsonManager.h"

namespace pqeditor {

enum class PaintTool : int32_t {
  Block1,
  Block2,
  Block3,
  Block4,
  Block5,
  Block6,
  Random,
  Hole,
  Ice,    // covers the cell with ice (a hole takes none)
  NoIce,  // takes the ice off
  Stone,
  Ball,
  Collectable,
  HorizontalBomb,
  VerticalBomb,
  Dynamite,
  ColorBomb,
};
inline constexpr int32_t kPaintToolCount = 17;

enum class Mirror : int32_t { Off, LeftRight, TopBottom, Both };
inline constexpr int32_t kMirrorCount = 4;

// "Block1" ... "ColorBomb" (the level format's names; "Random", "Hole", "Ice", "NoIce").
std::string_view ToolName(PaintTool tool);
std::optional<PaintTool> ParseTool(std::string_view name);
std::string_view MirrorName(Mirror mirror);  // "off", "leftRight", "topBottom", "both"
std::optional<Mirror> ParseMirror(std::string_view name);

// The cell `cell` (a tiles entry) after a stroke of `tool`. Painting a block or a booster keeps
// the cell's ice; a hole drops it.
pq::Json PaintCell(const pq::Json& cell, PaintTool tool);

// The cell (x, y) and its mirror images on a width × height board, each once.
std::vector<int32_t> MirroredCells(int32_t x, int32_t y, int32_t width, int32_t height, Mirror mirror);

}  // namespace pqeditor

/*
 * Maps paint tools and mirror modes to and from their names, computes the JSON of a painted cell,
 * and lists the cells a mirrored stroke touches. The functions keep no state: PaintCell returns a
 * new cell and leaves its input alone, so the caller stores the result for each index from
 * MirroredCells.
 */
#include "tools/editor/PaintTool.h"

#include <algorithm>
#include <array>

namespace pqeditor {

namespace {

// Indexed by the enum's value, so the order must match PaintTool exactly. ParseTool turns a
// position back into a tool the same way.
constexpr std::array<std::string_view, kPaintToolCount> kToolNames = {
    "Block1", "Block2", "Block3", "Block4",      "Block5",         "Block6",       "Random",   "Hole",     "Ice",
    "NoIce",  "Stone",  "Ball",   "Collectable", "HorizontalBomb", "VerticalBomb", "Dynamite", "ColorBomb"};
constexpr std::array<std::string_view, kMirrorCount> kMirrorNames = {"off", "leftRight", "topBottom", "both"};

pq::Json Block(const std::string& blocker, std::string_view type) {
  return {{"$type", "BlockTile"}, {"blockerType", blocker}, {"type", std::string(type)}};
}

}  // namespace

std::string_view ToolName(PaintTool tool) { return kToolNames[static_cast<size_t>(tool)]; }

std::optional<PaintTool> ParseTool(std::string_view name) {
  auto it = std::find(kToolNames.begin(), kToolNames.end(), name);
  if (it == kToolNames.end()) return std::nullopt;
  return static_cast<PaintTool>(it - kToolNames.begin());
}

std::string_view MirrorName(Mirror mirror) { return kMirrorNames[static_cast<size_t>(mirror)]; }

std::optional<Mirror> ParseMirror(std::string_view name) {
  auto it = std::find(kMirrorNames.begin(), kMirrorNames.end(), name);
  if (it == kMirrorNames.end()) return std::nullopt;
  return static_cast<Mirror>(it - kMirrorNames.begin());
}

pq::Json PaintCell(const pq::Json& cell, PaintTool tool) {
  // A cell that is not an object counts as having no blocker.
  const std::string blocker = cell.is_object() ? cell.value("blockerType", "None") : "None";
  const bool hole = cell.is_object() && cell.value("$type", "") == "BlockTile" && cell.value("type", "") == "Empty";
  switch (tool) {
    case PaintTool::Random:
      return Block(blocker, "RandomBlock");
    case PaintTool::Hole:
      return Block("None", "Empty");
    case PaintTool::Ice:
    case PaintTool::NoIce: {
      if (hole) return cell;
      // Working on a copy keeps the cell's other fields, so ice can go over a booster or a block
      // without changing it.
      pq::Json out = cell;
      out["blockerType"] = tool == PaintTool::Ice ? "Ice" : "None";
      return out;
    }
    case PaintTool::HorizontalBomb:
    case PaintTool::VerticalBomb:
    case PaintTool::Dynamite:
    case PaintTool::ColorBomb:
      // The booster tools' names double as the format's booster types, so renaming one changes the
      // written files.
      return {{"$type", "BoosterTile"}, {"blockerType", blocker}, {"type", std::string(ToolName(tool))}};
    default:  // the colours, stone, ball, collectable: the tool's name is the block type
      return Block(hole ? "None" : blocker, ToolName(tool));
  }
}

std::vector<int32_t> MirroredCells(int32_t x, int32_t y, int32_t width, int32_t height, Mirror mirror) {
  std::vector<int32_t> cells;
  // Indices are row by row. The search drops repeats: on a 5 × 5 board with Both, (1, 0) gives 1,
  // 3, 21 and 23, while the centre (2, 2) gives just 12.
  auto add = [&](int32_t cx, int32_t cy) {
    int32_t i = cx + cy * width;
    if (std::find(cells.begin(), cells.end(), i) == cells.end()) cells.push_back(i);
  };
  const int32_t mx = width - 1 - x, my = height - 1 - y;
  add(x, y);
  if (mirror == Mirror::LeftRight || mirror == Mirror::Both) add(mx, y);
  if (mirror == Mirror::TopBottom || mirror == Mirror::Both) add(x, my);
  if (mirror == Mirror::Both) add(mx, my);
  return cells;
}

}  // namespace pqeditor

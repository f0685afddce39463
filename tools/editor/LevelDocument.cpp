/*
 * Keeps a level together with the texts of its earlier states and turns each edit into a new
 * state. An edit copies the level to JSON, alters the copy and hands it to Apply, which reads it
 * back and adds its text to the history; a refused edit therefore leaves the document as it was.
 * Undo and Redo move the cursor and rebuild the level from the text there, so level_ and
 * history_[cursor_] must describe the same level. Edits may produce a level the game would refuse;
 * Problem() finds that, and Save won't write it.
 */
#include "tools/editor/LevelDocument.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "match3/JsonSerializer.h"
#include "tools/levels/LevelFiles.h"

namespace pqeditor {

namespace {

namespace fs = std::filesystem;

// The level read back from its JSON form without the loader's checks, so that the editor can
// hold (and show) a level the loader would refuse.
std::optional<pq::Level> Read(const pq::Json& j, std::string& error) {
  try {
    pq::Level level;
    pq::ReadJsonValue(j, "", level);
    return level;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// The cast gives null for an empty entry and for tiles that aren't a BlockTile, so neither is
// counted. RandomBlock cells count as RandomBlock, not as the colour they may later become.
int32_t CountCells(const pq::Level& level, pq::BlockType type) {
  int32_t n = 0;
  for (const auto& t : level.tiles)
    if (auto* b = dynamic_cast<const pq::BlockTile*>(t.get()); b && b->type == type) ++n;
  return n;
}

}  // namespace

LevelDocument::LevelDocument(pq::Level level) : level_(std::move(level)) {
  // The starting state is entry 0, so text() is valid from the start and there is nothing to undo.
  // It is written from level_ because the parameter has been moved from.
  history_.push_back(pqlevels::LevelFiles::LevelText(level_));
}

std::optional<LevelDocument> LevelDocument::FromText(const std::string& text, int32_t id, std::string& problem) {
  const std::string resource = "Levels/" + std::to_string(id);
  pq::JsonSerializer serializer;
  // Opening uses the game's loader with its checks, unlike Read, so a file the loader refuses
  // gives no document.
  auto level = serializer.Deserialize<pq::Level>(text, resource);
  if (!level) {
    problem = serializer.lastError();
    return std::nullopt;
  }
  LevelDocument doc(std::move(*level));
  // Holds the file's text exactly as read. If the file was formatted differently from LevelText's
  // output, saved() is false from the beginning.
  doc.savedText_ = text;
  return doc;
}

LevelDocument LevelDocument::Blank(int32_t id, int32_t width, int32_t height, const pq::Level& defaults) {
  // Everything but the id, size and tiles comes from `defaults`, goals and limit included.
  // savedText_ isn't set, so a new level counts as unsaved.
  pq::Json j = pq::LevelToJson(defaults);
  j["id"] = id;
  j["width"] = width;
  j["height"] = height;
  pq::Json tiles = pq::Json::array();
  for (int32_t i = 0; i < width * height; ++i)
    tiles.push_back({{"$type", "BlockTile"}, {"blockerType", "None"}, {"type", "RandomBlock"}});
  j["tiles"] = tiles;
  std::string error;
  auto level = Read(j, error);
  // If the JSON can't be read back, the document holds `defaults` as it is, with its own id and
  // size.
  return LevelDocument(level ? std::move(*level) : defaults);
}

std::string LevelDocument::LoaderMessage(const std::string& text, const std::string& resource) {
  pq::JsonSerializer serializer;
  return serializer.Deserialize<pq::Level>(text, resource) ? "" : serializer.lastError();
}

// Returns the first problem found. The loader's checks go first, so the later ones look at a level
// the game accepts. The test for holes compares counts, so a board with no tiles, 0 against 0, is
// reported as well.
std::string LevelDocument::Problem() const {
  const std::string resource = ResourceName();
  if (std::string why = LoaderMessage(text(), resource); !why.empty()) return why;
  // The loader takes these, but no play could ever win them.
  if (CountCells(level_, pq::BlockType::Empty) == static_cast<int32_t>(level_.tiles.size()))
    return resource + ": every cell is a hole: the board has no cell to play";
  int32_t iced = 0;
  // Adds 1 for each iced cell whatever its tile type; a null tile adds 0.
  for (const auto& t : level_.tiles) iced += t && t->blockerType == pq::BlockerType::Ice;
  for (size_t i = 0; i < level_.goals.size(); ++i) {
    const std::string place = resource + ": goals[" + std::to_string(i) + "]: ";
    if (auto* c = dynamic_cast<const pq::CollectBlockGoal*>(level_.goals[i].get())) {
      if (c->amount < 1) return place + "the amount must be at least 1";
      if (pq::IsColorType(c->blockType)) {
        // The cast relies on both enums giving a colour the same number.
        auto colour = static_cast<pq::ColorBlockType>(static_cast<int32_t>(c->blockType));
        bool inPlay = std::find(level_.availableColors.begin(), level_.availableColors.end(), colour) !=
                      level_.availableColors.end();
        int32_t onBoard = CountCells(level_, c->blockType);
        // A colour in play can keep arriving, so its count doesn't matter. One that isn't in play
        // must already be on the board: a goal of 10 with 8 there is refused, with 10 it passes.
        if (!inPlay && onBoard < c->amount)
          return place + "collects " + std::to_string(c->amount) + " " + std::string(pq::EnumName(c->blockType)) +
                 " but " + std::string(pq::EnumName(colour)) + " is not in availableColors and the board holds " +
                 std::to_string(onBoard);
      } else if (c->blockType == pq::BlockType::Collectable) {
        // Any chance above 0 lets more collectables arrive during the play, so the count on the
        // board matters just when the chance is 0.
        if (level_.collectableChance <= 0 && CountCells(level_, c->blockType) < c->amount)
          return place + "collects " + std::to_string(c->amount) +
                 " Collectable but the board holds fewer and collectableChance is 0";
      } else if (c->blockType == pq::BlockType::Ball || c->blockType == pq::BlockType::Stone) {
        if (CountCells(level_, c->blockType) < c->amount)
          return place + "collects " + std::to_string(c->amount) + " " + std::string(pq::EnumName(c->blockType)) +
                 " but the board holds " + std::to_string(CountCells(level_, c->blockType));
      } else {
        return place + "a " + std::string(pq::EnumName(c->blockType)) + " can never be collected";
      }
    } else if (auto* r = dynamic_cast<const pq::ReachScoreGoal*>(level_.goals[i].get())) {
      // The first star is the score goal itself; a goal past the last star's score leaves the
      // thresholds meaningless, and the bots' suggestions are made below the goal.
      const int32_t top = std::max({level_.score1, level_.score2, level_.score3});
      // The highest of the three is taken, whatever their order. With thresholds 1000, 2000 and
      // 3000, a goal of 3000 passes and 3001 is refused.
      if (r->score > top)
        return place + "the score goal " + std::to_string(r->score) +
               " is above every star threshold (the highest is " + std::to_string(top) + ")";
    } else if (auto* b = dynamic_cast<const pq::CollectBlockerGoal*>(level_.goals[i].get())) {
      if (b->amount < 1) return place + "the amount must be at least 1";
      if (b->blockerType == pq::BlockerType::Ice && iced < b->amount)
        return place + "breaks " + std::to_string(b->amount) + " Ice but " + std::to_string(iced) + " cells are iced";
    }
  }
  return "";
}

// The common end of every edit. The new level is read into a local first, so a failure returns
// before the history or level_ changes.
std::string LevelDocument::Apply(const pq::Json& j) {
  std::string error;
  auto level = Read(j, error);
  if (!level) return ResourceName() + ": " + error;
  std::string text = pqlevels::LevelFiles::LevelText(*level);
  // Both sides are LevelText output, so differences of JSON form alone don't count as a change,
  // and the redo entries survive an edit that alters nothing.
  if (text == this->text()) return "";
  // Drops the undone states, since they no longer follow from the new one. With 5 entries and the
  // cursor at 2, 3 are kept, the new one becomes the fourth and the cursor moves to 3.
  history_.resize(cursor_ + 1);
  history_.push_back(std::move(text));
  ++cursor_;
  level_ = std::move(*level);
  return "";
}

// The tile count is checked along with the range, because cells are addressed by index and a short
// list would be overrun. The mirrored cells are painted in one JSON copy, so a stroke is one undo
// step however many cells it covers.
std::string LevelDocument::Paint(int32_t x, int32_t y, PaintTool tool, Mirror mirror) {
  if (x < 0 || y < 0 || x >= level_.width || y >= level_.height ||
      level_.tiles.size() != static_cast<size_t>(level_.width * level_.height))
    return "no cell (" + std::to_string(x) + ", " + std::to_string(y) + ") on a " + std::to_string(level_.width) +
           " x " + std::to_string(level_.height) + " board";
  pq::Json j = pq::LevelToJson(level_);
  for (int32_t i : MirroredCells(x, y, level_.width, level_.height, mirror))
    j["tiles"][static_cast<size_t>(i)] = PaintCell(j["tiles"][static_cast<size_t>(i)], tool);
  return Apply(j);
}

std::string LevelDocument::Set(const std::string& member, const pq::Json& value) {
  pq::Json members = pq::Json::object();
  members[member] = value;
  return SetMany(members);
}

std::string LevelDocument::SetMany(const pq::Json& members) {
  if (!members.is_object()) return "the members to set are a JSON object";
  pq::Json j = pq::LevelToJson(level_);
  // Members are set on a copy, so one refused name drops the whole request, including members
  // already set in this loop.
  for (const auto& [member, value] : members.items()) {
    if (member == "id" || member == "width" || member == "height" || member == "tiles")
      return "\"" + member + "\" changes by painting and resizing the board";
    // Needed before the assignment, since indexing with an unknown name would add it to the JSON.
    if (!j.contains(member)) return "\"" + member + "\": not a member of a level";
    j[member] = value;
  }
  return Apply(j);
}

std::string LevelDocument::Resize(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
    return "a board is 0 to " + std::to_string(kMaxSide) + " cells each way";
  pq::Json j = pq::LevelToJson(level_);
  // When the tile count doesn't match the size, an index can't be tied to a cell, so no tile is
  // kept and the new board is all random.
  const bool whole = level_.tiles.size() == static_cast<size_t>(level_.width * level_.height);
  pq::Json tiles = pq::Json::array();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (whole && x < level_.width && y < level_.height)
        tiles.push_back(j["tiles"][static_cast<size_t>(x + y * level_.width)]);
      else
        tiles.push_back({{"$type", "BlockTile"}, {"blockerType", "None"}, {"type", "RandomBlock"}});
    }
  j["width"] = width;
  j["height"] = height;
  j["tiles"] = tiles;
  return Apply(j);
}

bool LevelDocument::Undo() {
  if (!CanUndo()) return false;
  // The cursor moves first because text() reads the entry it points to. The unchecked dereference
  // below relies on history entries being texts that LevelText wrote from a level.
  --cursor_;
  std::string error;
  level_ = *Read(pq::Json::parse(text()), error);
  return true;
}

bool LevelDocument::Redo() {
  if (!CanRedo()) return false;
  // Steps onto an entry that Undo left in place; Apply removes such entries at the next real
  // change.
  ++cursor_;
  std::string error;
  level_ = *Read(pq::Json::parse(text()), error);
  return true;
}

std::string LevelDocument::Save(const std::string& dir) {
  if (std::string why = Problem(); !why.empty()) return why;
  std::error_code ec;
  // The error code keeps this from throwing. If the folder can't be made, opening the file fails
  // and the check after close reports it.
  fs::create_directories(fs::path(dir) / "Levels", ec);
  const fs::path path = fs::path(dir) / "Levels" / (std::to_string(level_.id) + ".json");
  // Binary mode keeps line ends as they are in the text on every platform, which the byte-for-byte
  // match needs.
  std::ofstream out(path, std::ios::binary);
  out << text();
  // Closing flushes the buffer, so a write that fails late is seen by the test below, before the
  // text is recorded as saved.
  out.close();
  if (!out) return "cannot write " + path.string();
  savedText_ = text();
  return "";
}

}  // namespace pqeditor

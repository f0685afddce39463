// LevelDocument: the level the editor works on, its history of changes and its checks.
// Every change (a stroke, a setting, a new size) is one step that Undo takes back and Redo
// makes again; a change that alters nothing is no step. The level is kept as the game reads
// it: its text is the level file's text (LevelFiles::LevelText, the writer of the shipped
// files), so a level opened and saved unchanged is the same file byte for byte.
// Problem() is the game loader's own message for a level it would refuse, then the editor's
// checks of goals that can never be met; a level with a problem is not saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/JsonManager.h"
#include "match3/GameConfiguration.h"
#include "match3/Level.h"
#include "tools/editor/PaintTool.h"

namespace pqeditor {

class LevelDocument {
 public:
  // `text` is a level file's text; `problem` gets the loader's message when it is not one.
  static std::optional<LevelDocument> FromText(const std::string& text, int32_t id, std::string& problem);
  // A new level `id` of width × height random cells with the settings of `defaults`.
  static LevelDocument Blank(int32_t id, int32_t width, int32_t height, const pq::Level& defaults);

  const pq::Level& level() const { return level_; }
  const std::string& text() const { return history_[cursor_]; }
  int32_t id() const { return level_.id; }
  // The level's resource name, which starts the loader's messages ("Levels/12").
  std::string ResourceName() const { return "Levels/" + std::to_string(level_.id); }

  // "" when the game loads the level and its goals can be met, else why not.
  std::string Problem() const;
  // The loader's message alone: "" when the game's loader accepts the text.
  static std::string LoaderMessage(const std::string& text, const std::string& resource);

  // ---- changes: each returns "" when applied (or nothing changed), else why it was refused ----
  std::string Paint(int32_t x, int32_t y, PaintTool tool, Mirror mirror = Mirror::Off);
  // Sets one member of the level file ("limit", "goals", "availableColors" ...) to a value in
  // the file's own form. The board's members (id, width, height, tiles) change only by
  // painting and Resize.
  std::string Set(const std::string& member, const pq::Json& value);
  // Several members in one step: {"awardBoostersWithRemainingMoves": true, "awardedBoosterType": ...}.
  std::string SetMany(const pq::Json& members);
  // Keeps the cells that still fit; new cells are random blocks.
  std::string Resize(int32_t width, int32_t height);

  bool CanUndo() const { return cursor_ > 0; }
  bool CanRedo() const { return cursor_ + 1 < history_.size(); }
  bool Undo();
  bool Redo();
  size_t steps() const { return cursor_; }

  // Writes `dir`/Levels/<id>.json; refused while Problem() is not "".
  std::string Save(const std::string& dir);
  bool saved() const { return savedText_ == text(); }

  static constexpr int32_t kMaxSide = 12;

 private:
  explicit LevelDocument(pq::Level level);
  // Applies the level file `j` as the next step; "" or why `j` is no level.
  std::string Apply(const pq::Json& j);

  pq::Level level_;
  std::vector<std::string> history_;  // texts of the level, oldest first
  size_t cursor_ = 0;                 // the entry shown
  std::string savedText_;             // the text last read or written
};

}  // namespace pqeditor

// The goals of a level: all of them must be complete to win. Level files list them as
// entries tagged with their kind ("$type": "ReachScoreGoal", "CollectBlockGoal",
// "CollectBlockerGoal"). Goals are immutable once loaded and shared between copies of a level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/JsonManager.h"
#include "match3/GameState.h"
#include "match3/TileTypes.h"

namespace pq {

class Goal {
 public:
  virtual ~Goal() = default;
  virtual bool IsComplete(const GameState& state) const = 0;
  // The record kind written in the kind tag.
  virtual std::string KindName() const = 0;
  virtual Json ToJson() const = 0;
};

class ReachScoreGoal : public Goal {
 public:
  int32_t score = 0;
  bool IsComplete(const GameState& state) const override { return state.score >= score; }
  std::string KindName() const override { return "ReachScoreGoal"; }
  Json ToJson() const override;
};

class CollectBlockGoal : public Goal {
 public:
  BlockType blockType = BlockType::Block1;
  int32_t amount = 0;
  bool IsComplete(const GameState& state) const override;
  std::string KindName() const override { return "CollectBlockGoal"; }
  Json ToJson() const override;
};

class CollectBlockerGoal : public Goal {
 public:
  BlockerType blockerType = BlockerType::None;
  int32_t amount = 0;
  bool IsComplete(const GameState& state) const override;
  std::string KindName() const override { return "CollectBlockerGoal"; }
  Json ToJson() const override;
};

void ReadJsonValue(const Json& j, const std::string& path, std::shared_ptr<Goal>& out);

}  // namespace pq

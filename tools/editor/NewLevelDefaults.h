// NewLevelDefaults: the settings a new level starts from, taken from the difficulty plan
// (tools/levels/plan.json): the colours, penalty, limit kind, goals, collectable chance,
// award and offered boosters the plan gives the level of that number (the last planned level
// for a number past the plan), a limit in the middle of the plan's range and star thresholds
// from the score goal. The designer tunes them afterwards (or lets the bot trial measure them).
#pragma once

#include <cstdint>
#include <string>

#include "match3/Level.h"

namespace pqeditor {

// `error` gets why the plan could not be read; the level then has the format's defaults with
// three colours and 20 moves.
pq::Level NewLevelDefaults(const std::string& planPath, int32_t id, std::string& error);

}  // namespace pqeditor

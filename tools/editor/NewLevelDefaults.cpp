/*
 * Builds the starting level as JSON in the level format and parses it into a pq::Level at the end.
 * A complete set of defaults is written first. If the plan loads and holds levels, its values then
 * overwrite those keys one by one, with Goal turning planned goals into their JSON form. A failed
 * plan therefore sets `error` and still yields a usable level.
 */
#include "tools/editor/NewLevelDefaults.h"

#include <algorithm>

#include "tools/levels/LevelPlan.h"

namespace pqeditor {

namespace {

// Both collect kinds become a CollectBlockGoal and differ just in blockType. A null result tells
// the caller to leave the goal out.
pq::Json Goal(const pqlevels::PlannedGoal& g) {
  switch (g.kind) {
    case pqlevels::PlannedGoal::Kind::Score:
      return {{"$type", "ReachScoreGoal"}, {"score", g.amount}};
    case pqlevels::PlannedGoal::Kind::Collect:
      return {
          {"$type", "CollectBlockGoal"}, {"blockType", std::string(pq::EnumName(g.blockType))}, {"amount", g.amount}};
    case pqlevels::PlannedGoal::Kind::Collectables:
      return {{"$type", "CollectBlockGoal"}, {"blockType", "Collectable"}, {"amount", g.amount}};
    case pqlevels::PlannedGoal::Kind::Ice:
      break;
  }
  return nullptr;  // ice goals need iced cells, which a blank board has not: the designer adds them
}

}  // namespace

pq::Level NewLevelDefaults(const std::string& planPath, int32_t id, std::string& error) {
  pq::Json j = {{"id", id},
                {"width", 0},
                {"height", 0},
                {"tiles", pq::Json::array()},
                {"limitType", "Moves"},
                {"limit", 20},
                {"penalty", 0},
                {"goals", pq::Json::array()},
                {"availableColors", {"ColorBlock1", "ColorBlock2", "ColorBlock3"}},
                {"score1", 1000},
                {"score2", 2000},
                {"score3", 3000},
                {"awardBoostersWithRemainingMoves", false},
                {"awardedBoosterType", "HorizontalBomb"},
                {"collectableChance", 0},
                {"availableBoosters",
                 {{"HorizontalBomb", true}, {"VerticalBomb", true}, {"Dynamite", true}, {"ColorBomb", true}}}};
  pqlevels::PlanResult plan = pqlevels::LoadPlan(planPath);
  // An empty plan is turned away here as well, because the clamp below needs an upper bound of at
  // least 0.
  if (!plan.plan || plan.plan->levels.empty()) {
    error = plan.error.empty() ? planPath + ": the plan has no levels" : plan.error;
  } else {
    const pqlevels::LevelPlan& p = *plan.plan;
    const pqlevels::PlannedLevel& planned =
        p.levels[static_cast<size_t>(std::clamp<int32_t>(id, 0, static_cast<int32_t>(p.levels.size()) - 1))];
    const bool timed = planned.limitType == pq::LimitType::Time;
    j["limitType"] = timed ? "Time" : "Moves";
    // The integer division by 10 and the multiplication by 5 halve the sum and round down to a
    // multiple of 5: 45 and 90 seconds give 135, then 13, then 65.
    j["limit"] = timed ? (p.minSeconds + p.maxSeconds) / 10 * 5 : (p.minMoves + p.maxMoves) / 2;
    j["penalty"] = planned.penalty;
    pq::Json colours = pq::Json::array();
    for (int32_t c = 0; c < planned.colors; ++c) colours.push_back("ColorBlock" + std::to_string(c + 1));
    j["availableColors"] = colours;
    int32_t scoreGoal = 0;
    for (const pqlevels::PlannedGoal& g : planned.goals) {
      pq::Json goal = Goal(g);
      if (!goal.is_null()) j["goals"].push_back(goal);
      if (g.kind == pqlevels::PlannedGoal::Kind::Score) scoreGoal = g.amount;
    }
    // A score goal of 5000 gives stars at 5000, 10000 and 15000. Without one the default
    // thresholds stay.
    if (scoreGoal > 0) {
      j["score1"] = scoreGoal;
      j["score2"] = scoreGoal * 2;
      j["score3"] = scoreGoal * 3;
    }
    j["collectableChance"] = planned.collectableChance;
    // The award applies to move-limited levels only, though its type is written for timed ones
    // too.
    j["awardBoostersWithRemainingMoves"] = planned.award.has_value() && !timed;
    if (planned.award) j["awardedBoosterType"] = std::string(pq::EnumName(*planned.award));
    pq::Json offered = pq::Json::object();
    // Relies on BoosterType values 0 to 3 being the boosters on offer. Each gets an explicit true
    // or false, replacing the all-true default.
    for (int32_t k = 0; k < 4; ++k) {
      auto type = static_cast<pq::BoosterType>(k);
      offered[std::string(pq::EnumName(type))] =
          std::find(planned.offeredBoosters.begin(), planned.offeredBoosters.end(), type) !=
          planned.offeredBoosters.end();
    }
    j["availableBoosters"] = offered;
  }
  pq::Level level;
  pq::ReadJsonValue(j, "", level);
  return level;
}

}  // namespace pqeditor

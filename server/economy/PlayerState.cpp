/*
 * Converts a player's record to and from one JSON object. Writing puts out each member under its
 * own name; reading starts from a default player and overlays whatever the document holds, so the
 * two functions must list the same names. Only the owned props change shape on the way, from a map
 * to a list of pairs and back. Faults are reported by exceptions of the JSON library, which pass
 * through to the caller.
 */
#include "server/economy/PlayerState.h"

namespace pqserver {

namespace {

// Reads `key` into `field` when present and not null; otherwise the field keeps its default.
template <typename T>
void Take(const nlohmann::json& in, const char* key, T& field) {
  // One lookup serves both the presence test and the read. A present value of the wrong JSON kind,
  // such as a text for a number, makes get_to throw instead of keeping the default.
  auto it = in.find(key);
  if (it != in.end() && !it->is_null()) it->get_to(field);
}

}  // namespace

void to_json(nlohmann::json& out, const PlayerState& s) {
  // Maps keyed by numbers become lists of pairs: JSON object keys are texts.
  nlohmann::json props = nlohmann::json::array();
  // A map holding 10001 -> 2 becomes [{"propId": 10001, "propNum": 2}]. With no props the list is
  // written as [], not null.
  for (const auto& [id, count] : s.props) props.push_back({{"propId", id}, {"propNum", count}});
  out = nlohmann::json{
      {"uid", s.uid},
      {"device", s.device},
      {"userName", s.userName},
      {"avatar", s.avatar},
      {"status", s.status},
      {"accountBound", s.accountBound},
      {"account", s.account},
      {"accountType", s.accountType},
      {"mail", s.mail},
      {"wid", s.wid},
      {"did", s.did},
      {"isActivation", s.isActivation},
      {"isNoAd", s.isNoAd},
      {"installReferrer", s.installReferrer},
      {"createdAtMs", s.createdAtMs},
      {"passLevel", s.passLevel},
      {"goldNum", s.goldNum},
      {"diamondNum", s.diamondNum},
      {"lives", s.lives},
      {"livesAtMs", s.livesAtMs},
      {"playCounter", s.playCounter},
      {"openPlays", s.openPlays},
      {"stepsAdverts", s.stepsAdverts},
      {"doubleSign", s.doubleSign},
      {"doubleGold", s.doubleGold},
      {"day", s.day},
      {"spinsToday", s.spinsToday},
      {"levelsToday", s.levelsToday},
      {"advertsToday", s.advertsToday},
      {"propAdvertsToday", s.propAdvertsToday},
      {"goodsAdvertsToday", s.goodsAdvertsToday},
      {"claimedDayTasks", s.claimedDayTasks},
      {"spinsTotal", s.spinsTotal},
      {"levelsTotal", s.levelsTotal},
      {"advertsTotal", s.advertsTotal},
      {"claimedAchievements", s.claimedAchievements},
      {"chestOpenCount", s.chestOpenCount},
      {"chestOpenedAtMs", s.chestOpenedAtMs},
      {"props", props},
  };
}

void from_json(const nlohmann::json& in, PlayerState& s) {
  // Clears the target first, so a reused object cannot keep old values for members the document
  // lacks. When a later read throws, s is left default or partly filled and should not be used.
  s = PlayerState{};
  // find() on a list or a number simply finds nothing, so without this test such a document would
  // load quietly as a brand-new player.
  if (!in.is_object()) {
    throw nlohmann::json::type_error::create(302, "player state must be a JSON object", &in);
  }
  Take(in, "uid", s.uid);
  Take(in, "device", s.device);
  Take(in, "userName", s.userName);
  Take(in, "avatar", s.avatar);
  Take(in, "status", s.status);
  Take(in, "accountBound", s.accountBound);
  Take(in, "account", s.account);
  Take(in, "accountType", s.accountType);
  Take(in, "mail", s.mail);
  Take(in, "wid", s.wid);
  Take(in, "did", s.did);
  Take(in, "isActivation", s.isActivation);
  Take(in, "isNoAd", s.isNoAd);
  Take(in, "installReferrer", s.installReferrer);
  Take(in, "createdAtMs", s.createdAtMs);
  Take(in, "passLevel", s.passLevel);
  Take(in, "goldNum", s.goldNum);
  Take(in, "diamondNum", s.diamondNum);
  Take(in, "lives", s.lives);
  Take(in, "livesAtMs", s.livesAtMs);
  Take(in, "playCounter", s.playCounter);
  Take(in, "openPlays", s.openPlays);
  Take(in, "stepsAdverts", s.stepsAdverts);
  Take(in, "doubleSign", s.doubleSign);
  Take(in, "doubleGold", s.doubleGold);
  Take(in, "day", s.day);
  Take(in, "spinsToday", s.spinsToday);
  Take(in, "levelsToday", s.levelsToday);
  Take(in, "advertsToday", s.advertsToday);
  Take(in, "propAdvertsToday", s.propAdvertsToday);
  Take(in, "goodsAdvertsToday", s.goodsAdvertsToday);
  Take(in, "claimedDayTasks", s.claimedDayTasks);
  Take(in, "spinsTotal", s.spinsTotal);
  Take(in, "levelsTotal", s.levelsTotal);
  Take(in, "advertsTotal", s.advertsTotal);
  Take(in, "claimedAchievements", s.claimedAchievements);
  Take(in, "chestOpenCount", s.chestOpenCount);
  Take(in, "chestOpenedAtMs", s.chestOpenedAtMs);
  // Stricter inside than the plain members: a value that is not a list, or a pair without propId
  // or propNum, throws. If a propId occurs twice, the later count wins.
  auto props = in.find("props");
  if (props != in.end() && !props->is_null()) {
    for (const auto& entry : props->get_ref<const nlohmann::json::array_t&>()) {
      s.props[entry.at("propId").get<int>()] = entry.at("propNum").get<int>();
    }
  }
}

}  // namespace pqserver

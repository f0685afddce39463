// The request bodies the game sends to the server, as records. JSON members carry the field
// names and appear in field order; integers are JSON numbers, texts JSON strings, and a text
// that was never set is null. Build a body with JsonManager::ObjToJson(record).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/JsonManager.h"

namespace pq {

// Account login after a sign-in: the provider's user record plus this device.
struct RepLoginBodyInfo {
  std::optional<std::string> device;
  std::optional<std::string> account;  // the provider's user id
  std::int32_t accountType = 0;        // 2: Google
  std::optional<std::string> avatar;
  std::optional<std::string> name;
  std::optional<std::string> mail;
  std::optional<std::string> idToken;
};

struct ReqInstallReferrerInfo {
  std::optional<std::string> callbackData;
};

// A lucky-wheel spin: the spins already used today.
struct RspLuckyDrawStart {
  std::int32_t frequency = 0;
};

struct ReqBuyGoods {
  std::int32_t vdoNum = 0;  // adverts watched toward the good
  std::optional<std::string> goodsId;
};

struct ReqGetTaskReward {
  std::int32_t aTaskId = 0;
  std::int32_t currentNum = 0;
};

struct ReqStartGameData {
  std::int32_t playLevel = 0;
};

// The end of a won level; num is uid + "#" + the play counter, the same on every retry.
struct ReqGameFinishData {
  std::int32_t playLevel = 0;
  std::optional<std::string> num;
  std::int32_t starNum = 0;
};

struct ReqGetDoubleRewardData {
  std::int32_t playLevel = 0;
  std::int32_t aSign = 0;  // the ticket from the level-finish reply
};

// A chest opening; num is uid + "#" + the opening counter.
struct ReqGetBoxReward {
  std::optional<std::string> num;
};

struct ReqIncreaseSteps {
  std::int32_t type = 0;  // 4: pay with diamonds, 1: after an advert
  std::int32_t vdoNum = 0;
};

struct ReqBuyProp {
  std::int32_t propId = 0;
  std::int32_t vdoNum = 0;
  std::int32_t type = 0;
};

struct ReqUseProp {
  std::int32_t propIds = 0;  // the one prop used
};

// ---- JSON, in field order ----

inline void to_json(Json& j, const RepLoginBodyInfo& r) {
  j = {{"device", r.device}, {"account", r.account}, {"accountType", r.accountType}, {"avatar", r.avatar},
       {"name", r.name},     {"mail", r.mail},       {"idToken", r.idToken}};
}
inline void from_json(const Json& j, RepLoginBodyInfo& r) {
  JsonManager::ReadField(j, "device", r.device);
  JsonManager::ReadField(j, "account", r.account);
  JsonManager::ReadField(j, "accountType", r.accountType);
  JsonManager::ReadField(j, "avatar", r.avatar);
  JsonManager::ReadField(j, "name", r.name);
  JsonManager::ReadField(j, "mail", r.mail);
  JsonManager::ReadField(j, "idToken", r.idToken);
}

inline void to_json(Json& j, const ReqInstallReferrerInfo& r) { j = {{"callbackData", r.callbackData}}; }
inline void from_json(const Json& j, ReqInstallReferrerInfo& r) {
  JsonManager::ReadField(j, "callbackData", r.callbackData);
}

inline void to_json(Json& j, const RspLuckyDrawStart& r) { j = {{"frequency", r.frequency}}; }
inline void from_json(const Json& j, RspLuckyDrawStart& r) { JsonManager::ReadField(j, "frequency", r.frequency); }

inline void to_json(Json& j, const ReqBuyGoods& r) { j = {{"vdoNum", r.vdoNum}, {"goodsId", r.goodsId}}; }
inline void from_json(const Json& j, ReqBuyGoods& r) {
  JsonManager::ReadField(j, "vdoNum", r.vdoNum);
  JsonManager::ReadField(j, "goodsId", r.goodsId);
}

inline void to_json(Json& j, const ReqGetTaskReward& r) { j = {{"aTaskId", r.aTaskId}, {"currentNum", r.currentNum}}; }
inline void from_json(const Json& j, ReqGetTaskReward& r) {
  JsonManager::ReadField(j, "aTaskId", r.aTaskId);
  JsonManager::ReadField(j, "currentNum", r.currentNum);
}

inline void to_json(Json& j, const ReqStartGameData& r) { j = {{"playLevel", r.playLevel}}; }
inline void from_json(const Json& j, ReqStartGameData& r) { JsonManager::ReadField(j, "playLevel", r.playLevel); }

inline void to_json(Json& j, const ReqGameFinishData& r) {
  j = {{"playLevel", r.playLevel}, {"num", r.num}, {"starNum", r.starNum}};
}
inline void from_json(const Json& j, ReqGameFinishData& r) {
  JsonManager::ReadField(j, "playLevel", r.playLevel);
  JsonManager::ReadField(j, "num", r.num);
  JsonManager::ReadField(j, "starNum", r.starNum);
}

inline void to_json(Json& j, const ReqGetDoubleRewardData& r) { j = {{"playLevel", r.playLevel}, {"aSign", r.aSign}}; }
inline void from_json(const Json& j, ReqGetDoubleRewardData& r) {
  JsonManager::ReadField(j, "playLevel", r.playLevel);
  JsonManager::ReadField(j, "aSign", r.aSign);
}

inline void to_json(Json& j, const ReqGetBoxReward& r) { j = {{"num", r.num}}; }
inline void from_json(const Json& j, ReqGetBoxReward& r) { JsonManager::ReadField(j, "num", r.num); }

inline void to_json(Json& j, const ReqIncreaseSteps& r) { j = {{"type", r.type}, {"vdoNum", r.vdoNum}}; }
inline void from_json(const Json& j, ReqIncreaseSteps& r) {
  JsonManager::ReadField(j, "type", r.type);
  JsonManager::ReadField(j, "vdoNum", r.vdoNum);
}

inline void to_json(Json& j, const ReqBuyProp& r) {
  j = {{"propId", r.propId}, {"vdoNum", r.vdoNum}, {"type", r.type}};
}
inline void from_json(const Json& j, ReqBuyProp& r) {
  JsonManager::ReadField(j, "propId", r.propId);
  JsonManager::ReadField(j, "vdoNum", r.vdoNum);
  JsonManager::ReadField(j, "type", r.type);
}

inline void to_json(Json& j, const ReqUseProp& r) { j = {{"propIds", r.propIds}}; }
inline void from_json(const Json& j, ReqUseProp& r) { JsonManager::ReadField(j, "propIds", r.propIds); }

}  // namespace pq

#include "core/UserManager.h"

namespace pq {

namespace {

// The member's value when it is present and not null; a missing member ends the update.
const JsonValue* Required(const JsonDict& record, const char* name) {
  const JsonValue& v = ReplyReader::Member(record, name);
  return v.IsNull() ? nullptr : &v;
}

std::int32_t IntValue(const JsonValue& v, const char* name) { return ReplyReader::IntOf(v.ToString(), name); }

bool BoolValue(const JsonValue& v, const char* name) {
  if (!v.json().is_boolean()) throw ReplyError(std::string("\"") + name + "\" is not a JSON boolean");
  return v.json().get<bool>();
}

}  // namespace

void UserManager::Init() {
  luckyPopupData.reset();
  activationInfo.reset();
}

void UserManager::UpdateInformation(const std::optional<JsonDict>& userInfo, bool istoken) {
  if (!userInfo || userInfo->empty()) return;
  const JsonDict& u = *userInfo;
  if (auto v = Required(u, "uid")) uid = v->ToString();
  if (auto v = Required(u, "userName")) userName = v->ToString();
  if (auto v = Required(u, "status")) status = IntValue(*v, "status");
  if (istoken)
    if (auto v = Required(u, "token")) token = v->ToString();
  if (auto v = Required(u, "avatar"))
    if (status == 0) avatar = v->ToString();
  if (auto v = Required(u, "goldNum")) goldNum = IntValue(*v, "goldNum");
  if (auto v = Required(u, "diamondNum")) diamondNum = IntValue(*v, "diamondNum");
  if (auto v = Required(u, "passLevel")) passLevel = IntValue(*v, "passLevel");
  if (auto v = Required(u, "isActivation")) isActivation = BoolValue(*v, "isActivation");
  if (auto v = Required(u, "isNoAd")) isNoAd = BoolValue(*v, "isNoAd");
  if (auto v = Required(u, "wid")) wid = v->ToString();
  if (auto v = Required(u, "did")) did = v->ToString();
}

void UserManager::UpdateLife(const JsonDict& lifeInfo) {
  if (ReplyReader::HasValue(lifeInfo, "currentNum")) life = ReplyReader::Int(lifeInfo, "currentNum");
  if (ReplyReader::HasValue(lifeInfo, "nextRecoveryCountDown"))
    lifeCdTime = ReplyReader::Int(lifeInfo, "nextRecoveryCountDown") / 1000;
  if (ReplyReader::HasValue(lifeInfo, "lessPhysical")) levelLife = ReplyReader::Int(lifeInfo, "lessPhysical");
}

Json UserManager::ToJson() const {
  auto record = [](const auto& ptr) -> Json { return ptr ? Json(*ptr) : Json(nullptr); };
  Json icons = Json::object();
  for (const auto& [id, sprite] : luckyIcon.icons)
    icons[std::to_string(id)] = sprite ? Json(sprite->name) : Json(nullptr);
  Json steps = nullptr;
  if (checkIncreaseSteps)
    steps = {{"maxNum", checkIncreaseSteps->maxNum},
             {"stepsPrice", checkIncreaseSteps->stepsPrice},
             {"currentNum", checkIncreaseSteps->currentNum}};
  return {
      {"hasToken", token.has_value()},
      {"uid", uid},
      {"userName", userName},
      {"status", status},
      {"avatar", avatar},
      {"hasAvatarSprite", avatarSprite != nullptr},
      {"goldNum", goldNum},
      {"diamondNum", diamondNum},
      {"passLevel", passLevel},
      {"isActivation", isActivation},
      {"wid", wid},
      {"did", did},
      {"isNoAd", isNoAd},
      {"reviveNum", reviveNum},
      {"propPrice", propPrice},
      {"currentNum", currentNum},
      {"lessPhysical", lessPhysical},
      {"life", life},
      {"maxLife", maxLife},
      {"lifeCdTime", lifeCdTime},
      {"levelLife", levelLife},
      {"nextRecoveryCountDown", nextRecoveryCountDown},
      {"playNum", playNum},
      {"rewardGold", rewardGold},
      {"rewardDia", rewardDia},
      {"aSign", aSign},
      {"boxOpenNum", boxOpenNum},
      {"storeInfo", record(storeInfo)},
      {"luckyPopupData", record(luckyPopupData)},
      {"activationInfo", record(activationInfo)},
      {"allTask", record(allTask)},
      {"allProp", allProp.props},
      {"num", num},
      {"luckyIcon", icons},
      {"luckyItems", luckyItems},
      {"loadedNum", loadedNum},
      {"chestReward", chestReward},
      {"webViewType", webViewType},
      {"activationGifUrl", _activationGifUrl},
      {"webUrl", webUrl},
      {"checkIncreaseSteps", steps},
      {"canLucky", canLucky},
      {"canChest", canChest},
  };
}

}  // namespace pq

/*
 * Merges server replies into the player's state and dumps that state as JSON. UpdateInformation
 * and UpdateLife overwrite just the fields for which the reply has a value, so the rest survives a
 * partial answer. Neither of them raises the change event: whoever updates the state calls
 * AnnounceChange afterwards if listeners are to know.
 */
#include "core/UserManager.h"

#include "framework/EventCenter.h"
#include "protocol/Replies.h"

namespace pq {

// Drops just the wheel and the activation info; the other fields keep their values.
void UserManager::Init() {
  luckyPopupData.reset();
  activationInfo.reset();
}

void UserManager::AnnounceChange() { EventCenter::GetInstance().EventTrigger(kStateChanged); }

void UserManager::UpdateInformation(const std::optional<JsonDict>& userInfo, bool istoken) {
  if (!userInfo || userInfo->empty()) return;
  using RR = ReplyReader;
  using U = protocol::UserInfo;
  const JsonDict& u = *userInfo;
  // ReadOrNull keeps the field when the member is null but throws when it is absent, so userInfo
  // must name the members read here, with the exception of token when istoken is false.
  if (auto v = RR::ReadOrNull<U::uid>(u)) uid = *v;
  if (auto v = RR::ReadOrNull<U::userName>(u)) userName = *v;
  if (auto v = RR::ReadOrNull<U::status>(u)) status = *v;
  if (istoken)
    if (auto v = RR::ReadOrNull<U::token>(u)) token = *v;
  // The avatar is stored just for status 0. The status was updated a few lines above, so the value
  // from this same reply decides, and the order of these reads matters.
  if (auto v = RR::ReadOrNull<U::avatar>(u))
    if (status == 0) avatar = *v;
  if (auto v = RR::ReadOrNull<U::goldNum>(u)) goldNum = *v;
  if (auto v = RR::ReadOrNull<U::diamondNum>(u)) diamondNum = *v;
  if (auto v = RR::ReadOrNull<U::passLevel>(u)) passLevel = *v;
  if (auto v = RR::ReadOrNull<U::isActivation>(u)) isActivation = *v;
  if (auto v = RR::ReadOrNull<U::isNoAd>(u)) isNoAd = *v;
  if (auto v = RR::ReadOrNull<U::wid>(u)) wid = *v;
  if (auto v = RR::ReadOrNull<U::did>(u)) did = *v;
}

void UserManager::UpdateLife(const JsonDict& lifeInfo) {
  using RR = ReplyReader;
  using L = protocol::PhysicalStrengthInfo;
  // HasValue is asked first, so here an absent member is as harmless as a null one, unlike in
  // UpdateInformation.
  if (RR::HasValue(lifeInfo, L::currentNum)) life = RR::Read<L::currentNum>(lifeInfo);
  // The integer division drops the remainder: 90500 is stored as 90, and 999 as 0.
  if (RR::HasValue(lifeInfo, L::nextRecoveryCountDown))
    lifeCdTime = RR::Read<L::nextRecoveryCountDown>(lifeInfo) / 1000;
  if (RR::HasValue(lifeInfo, L::lessPhysical)) levelLife = RR::Read<L::lessPhysical>(lifeInfo);
}

Json UserManager::ToJson() const {
  // A record that has not been loaded is written as null, so its key is still present in the dump.
  auto record = [](const auto& ptr) -> Json { return ptr ? Json(*ptr) : Json(nullptr); };
  Json icons = Json::object();
  // Ids become strings because JSON object keys must be; an icon is represented by its sprite's
  // name, or null without a sprite.
  for (const auto& [id, sprite] : luckyIcon.icons)
    icons[std::to_string(id)] = sprite ? Json(sprite->name) : Json(nullptr);
  Json steps = nullptr;
  if (checkIncreaseSteps)
    steps = {{"maxNum", checkIncreaseSteps->maxNum},
             {"stepsPrice", checkIncreaseSteps->stepsPrice},
             {"currentNum", checkIncreaseSteps->currentNum}};
  // The token is reported just as present or not, which keeps its value out of the dump; the
  // avatar sprite is treated the same way.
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

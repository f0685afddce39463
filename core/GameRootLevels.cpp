// GameRoot's server operations of playing: lives, level start and finish, the doubled reward,
// extra steps and props. The steps they share are in GameRootFacade.cpp.
#include "core/GameRoot.h"
#include "core/GameRootFacadeHelpers.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

namespace pq {

using namespace facade_detail;

// ---------------------------------------------------------------- lives and levels

void GameRoot::UpdateLife(IntCallback sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  // The retry repeats the whole operation with the same callback. Again reaches the root through a
  // handle it checks first, so a popup answered after the root is gone does nothing.
  Action retry = Again([sucessCB](GameRoot& root) { root.UpdateLife(sucessCB); });
  // An empty reply offers the data-abnormal popup, but a null or empty "data" is dropped.
  constexpr ReplyPolicy policy{.missing = Then::DataAbnormal,
                               .noMembers = Then::DataAbnormal,
                               .dataNull = Then::Ignore,
                               .dataEmpty = Then::Ignore};
  Operation op{.what = "UpdateLife", .policy = policy, .retry = retry};
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    // A dropped reply makes Usable return false without a popup, so in that case sucessCB does not
    // run and the stored lives stay as they are.
    if (!root.Usable(reply, retry)) return;
    auto life = RR::ReadOrNull<P::UpdateLifeData::physicalStrengthInfo>(*reply.data);
    if (!life) return root.DataAbnormal(retry);
    // Read before anything is stored, so a read that breaks off here leaves both the countdown and
    // the lives untouched.
    std::int32_t next = RR::Read<P::PhysicalStrengthInfo::nextRecoveryCountDown>(*life);
    UserManager& um = *root.userManager;
    um.nextRecoveryCountDown = next;
    um.UpdateLife(*life);
    if (sucessCB) sucessCB(next);
  };
  StartRoutine(Converse(net->Call(P::UpdateLife), std::move(op)));
}

void GameRoot::StartGame(Action successCall) {
  NetManager* net = Net();
  if (!net) return;
  // One start request at a time. A second call while the first is pending returns here, and its
  // successCall is dropped, not queued.
  if (startingGame_) {
    Log("开始关卡: 上一次请求尚未返回, 不再发送");
    return;
  }
  Action retry = Again([successCall](GameRoot& root) { root.StartGame(successCall); });
  Operation op{.what = "StartGame", .policy = kDataObjectOrAbnormal, .retry = retry};
  // Converse runs this as soon as the call returns, before it looks at the outcome. The flag is
  // therefore cleared for unsent, failed, refused and unreadable calls alike, and it is already
  // down when successCall runs, which may start a level again.
  op.settled = [self = Self()] {
    if (GameRoot* root = self.get()) root->startingGame_ = false;
  };
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::StartGameData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    JsonDict life = RR::Read<D::physicalStrengthInfo>(data);
    engine::PlayerPrefs::SetInt("num_lives", RR::Read<P::PhysicalStrengthInfo::currentNum>(life));
    UserManager& um = *root.userManager;
    um.UpdateLife(life);
    // GetRewardByStar sends this number back as part of its request, so it has to be stored before
    // the level is finished.
    um.playNum = RR::Read<D::num>(data);
    // Sends a separate request whose reply stores the recovery countdown, which this step does not
    // set itself. Nothing here waits for that reply, so successCall must not count on it having
    // arrived.
    root.UpdateLife(nullptr);
    if (successCall) successCall();
  };
  Log("开始关卡: " + std::to_string(userManager->passLevel));
  P::ReqStartGameData body{userManager->passLevel};
  // Raised only once the early returns are behind, and before the routine starts. Set after
  // StartRoutine, it could overwrite the clearing done by a call that settles at once, and every
  // later start would be turned away.
  startingGame_ = true;
  StartRoutine(Converse(net->Call(P::StartGame, body), std::move(op)));
}

void GameRoot::GetRewardByStar(std::int32_t level, std::int32_t starNum,
                               std::function<void(std::array<std::int32_t, 2>)> successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([level, starNum, successCall, failCall](GameRoot& root) {
    root.GetRewardByStar(level, starNum, successCall, failCall);
  });
  Operation op{.what = "GetRewardByStar", .policy = kDataObjectOrAbnormal, .retry = retry};
  // Replaces the shared answer to a network failure, so it has to offer the retry popup itself.
  // failCall runs for this case only; a refusal goes through Usable, which shows the server's
  // message.
  op.failed = [retry, failCall](GameRoot& root) {
    if (failCall) failCall();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::RewardByStarData;
    UserManager& um = *root.userManager;
    if (reply.codeAccepted) ++um.passLevel;  // the level counts as passed before the data is looked at
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    // The values are stored one by one as they are read. If a later read breaks off, the earlier
    // ones stay, and Converse still announces the change.
    CopyAssets(um, RR::Read<D::assetsVO>(data));
    std::int32_t gold = RR::Read<D::reward>(data);
    um.rewardGold = gold;
    std::int32_t diamonds = RR::Read<D::diamondNum>(data);
    um.rewardDia = diamonds;
    // Kept for GetDoubleReward, which sends it with its request.
    um.aSign = RR::Read<D::aSign>(data);
    if (successCall) successCall({gold, diamonds});
  };
  // The middle field joins the user id and the number StartGame stored: uid "u7" and playNum 3
  // give "u7#3".
  P::ReqGameFinishData body{level, userManager->uid + "#" + std::to_string(userManager->playNum), starNum};
  StartRoutine(Converse(net->Call(P::GetRewardByStar, body), std::move(op)));
}

void GameRoot::GetDoubleReward(IntCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall](GameRoot& root) { root.GetDoubleReward(successCall); });
  constexpr ReplyPolicy policy{.missing = Then::DataAbnormal,
                               .noMembers = Then::DataAbnormal,
                               .dataNull = Then::Unreadable,
                               .dataEmpty = Then::Accept};
  Operation op{.what = "GetDoubleReward", .policy = policy, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::DoubleRewardData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    std::int32_t doubled = RR::Read<D::doubleReward>(data);
    auto assets = RR::ReadOrNull<D::assetsVO>(data);
    // Checked before anything is stored: without balances the player gets the retry popup, and
    // aSign keeps its value for the repeated request.
    if (!assets) return root.DataAbnormal(retry);
    UserManager& um = *root.userManager;
    CopyAssets(um, *assets);
    // The value from GetRewardByStar has been used; -1 replaces it until another reply brings a
    // new one.
    um.aSign = -1;
    if (successCall) successCall(doubled);
  };
  // GetRewardByStar has already raised passLevel, so the 1 is taken off again. The remainder is
  // taken first: after level 12, passLevel is 13, and 13 % 301 - 1 sends 12.
  P::ReqGetDoubleRewardData body{userManager->passLevel % 301 - 1, userManager->aSign};
  StartRoutine(Converse(net->Call(P::GetDoubleReward, body), std::move(op)));
}

void GameRoot::GetCheckIncreaseSteps(Action successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall, failCall](GameRoot& root) { root.GetCheckIncreaseSteps(successCall, failCall); });
  Operation op{.what = "GetCheckIncreaseSteps", .policy = kDataObject, .retry = retry};
  op.failed = [retry, failCall](GameRoot& root) {
    if (failCall) failCall();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, successCall, failCall](GameRoot& root, const ServerReply& reply) {
    using D = P::CheckIncreaseStepsData;
    // Handled ahead of Usable, which would show the message but not run failCall.
    if (reply.kind == Kind::Refused) {
      root.Refusal(reply.reply);
      if (failCall) failCall();
      return;
    }
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    // Filled completely before it replaces the stored offer, so a read that breaks off leaves the
    // previous offer in place. GetIncreaseSteps needs this object.
    auto offer = std::make_shared<CheckIncreaseSteps>();
    offer->maxNum = RR::Read<D::maxNum>(data);
    offer->stepsPrice = RR::Read<D::stepsPrice>(data);
    offer->currentNum = RR::Read<D::currentNum>(data);
    root.userManager->checkIncreaseSteps = offer;
    if (successCall) successCall();
  };
  StartRoutine(Converse(net->Call(P::GetCheckIncreaseSteps), std::move(op)));
}

void GameRoot::GetIncreaseSteps(std::int32_t type, Action successCall, Action failCall) {
  // The request carries the offer's currentNum, so GetCheckIncreaseSteps must have succeeded
  // first. Neither callback runs on this return.
  if (!userManager->checkIncreaseSteps) {
    engine::Log::Warning("GetIncreaseSteps before any extra-steps offer: nothing is sent");
    return;
  }
  NetManager* net = Net();
  if (!net) return;
  Action retry =
      Again([type, successCall, failCall](GameRoot& root) { root.GetIncreaseSteps(type, successCall, failCall); });
  Operation op{.what = "GetIncreaseSteps", .policy = kDataObject, .retry = retry};
  op.apply = [retry, type, successCall, failCall](GameRoot& root, const ServerReply& reply) {
    using D = P::IncreaseStepsData;
    if (reply.kind == Kind::Refused) {
      if (failCall) failCall();  // no prompt for this refusal
      return;
    }
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    UserManager& um = *root.userManager;
    // Type 4 brings new balances. For the other types the reply's vdoNum becomes the offer's
    // currentNum, which the next request sends: after a vdoNum of 2, the next body carries 2.
    if (type == 4) {
      CopyAssets(um, RR::Read<D::assetsVO>(data));
    } else {
      std::int32_t watched = RR::Read<D::vdoNum>(data);
      // The check before sending does not cover the time until the reply, in which the offer may
      // have been reset. The throw ends the step before the pointer is used.
      if (!um.checkIncreaseSteps) throw ReplyError("the extra-steps offer is gone");
      um.checkIncreaseSteps->currentNum = watched;
    }
    if (successCall) successCall();
  };
  P::ReqIncreaseSteps body{type, userManager->checkIncreaseSteps->currentNum};
  StartRoutine(Converse(net->Call(P::GetIncreaseSteps, body), std::move(op)));
}

// ---------------------------------------------------------------- props

void GameRoot::GetPropsNum(Action successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall, failCall](GameRoot& root) { root.GetPropsNum(successCall, failCall); });
  Operation op{.what = "GetPropsNum", .policy = kDataObject, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::PropsNumData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    UserManager& um = *root.userManager;
    um.num = RR::Read<D::num>(data);
    auto props = RR::RecordsOrNull<PropItem, D::userPropVO>(data);
    // Only a missing list is an error; an empty one is accepted and clears the stored props. The
    // number stored above stays either way.
    if (!props) throw ReplyError("no prop list");
    um.allProp.props = std::move(*props);
    if (successCall) successCall();
  };
  StartRoutine(Converse(net->Call(P::GetPropsNum), std::move(op)));
}

void GameRoot::GetBuyProp(std::int32_t id, std::int32_t type, IntCallback successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry =
      Again([id, type, successCall, failCall](GameRoot& root) { root.GetBuyProp(id, type, successCall, failCall); });
  Operation op{.what = "GetBuyProp", .policy = kDataPresent, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::BuyPropData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    JsonDict bought = RR::Read<D::Props>(data);
    std::int32_t propId = RR::Read<P::Prop::propId>(bought);
    std::int32_t count = RR::Read<P::Prop::propNum>(bought);
    UserManager& um = *root.userManager;
    // The reply's count is a new total, not an amount to add: with 3 held and propNum 5, the entry
    // becomes 5. A prop that is not in the list GetPropsNum loaded is not added.
    for (PropItem& p : um.allProp.props)
      if (p.propId == propId) p.propNum = count;
    // Only the diamonds are taken over, so CopyAssets is not used and goldNum keeps its value.
    um.diamondNum = RR::Read<P::AssetsVO::diamondNum>(RR::Read<D::assetsVO>(data));
    if (successCall) successCall(count);
  };
  // The second field is the number GetPropsNum stored, so that operation should have run before a
  // purchase.
  P::ReqBuyProp body{id, userManager->num, type};
  StartRoutine(Converse(net->Call(P::GetBuyProp, body), std::move(op)));
}

void GameRoot::GetUseProp(std::int32_t propId, IntCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([propId, successCall](GameRoot& root) { root.GetUseProp(propId, successCall); });
  Operation op{.what = "GetUseProp", .policy = kDataObject, .retry = retry};
  op.apply = [retry, propId, successCall](GameRoot& root, const ServerReply& reply) {
    if (!root.Usable(reply, retry)) return;
    auto used = RR::RecordsOrNull<PropItem, P::UsePropData::userPropVO>(*reply.data);
    // The empty case has to be caught here, because front() on an empty vector is undefined.
    if (!used || used->empty()) throw ReplyError("no prop in userPropVO");
    // Only the first record counts. Its propNum is the total left and is written to the entry of
    // the requested propId: a propNum of 2 sets that entry to 2 and passes 2 to successCall.
    std::int32_t count = used->front().propNum;
    for (PropItem& p : root.userManager->allProp.props)
      if (p.propId == propId) p.propNum = count;
    if (successCall) successCall(count);
  };
  P::ReqUseProp body{propId};
  StartRoutine(Converse(net->Call(P::GetUseProp, body), std::move(op)));
}

}  // namespace pq

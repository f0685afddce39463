// The server operations of GameRoot: one method per operation, each a short "check and apply"
// of its reply. Converse awaits the call; a network failure offers the retry popup (20001)
// unless the operation says otherwise. ReadReply (ServerReply.h) reads the part every reply
// shares under the operation's policy; Usable gives the shared answer to a reply without
// usable data (a refusal shows the server's message, missing data offers the retry popup
// 20002); then the operation reads its members by the protocol's constants, stores them and
// runs the caller's callback. The policies, and where an operation departs from the shared
// answer, are written at each operation.
#include "core/Const.h"
#include "core/GameRoot.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

namespace pq {

namespace {

using RR = ReplyReader;
using Kind = ServerReply::Kind;
using Then = ReplyPolicy::Then;
namespace P = protocol;

// The policies shared by several operations (the defaults: an empty reply is dropped, "code"
// is a number, "data" must be an object with members or the data-abnormal popup comes).
constexpr ReplyPolicy kDataObject{};
constexpr ReplyPolicy kDataObjectCodeAsText{.codeAsText = true};
// An empty reply, too, offers the data-abnormal popup.
constexpr ReplyPolicy kDataObjectOrAbnormal{.missing = Then::DataAbnormal, .noMembers = Then::DataAbnormal};
// "data" must be present; null cannot be read, an object without members goes on.
constexpr ReplyPolicy kDataPresent{.dataNull = Then::Unreadable, .dataEmpty = Then::Accept};

// The balances after an operation.
void CopyAssets(UserManager& um, const JsonDict& assets) {
  um.goldNum = RR::Read<P::AssetsVO::goldNum>(assets);
  um.diamondNum = RR::Read<P::AssetsVO::diamondNum>(assets);
}

// The goods of list M of a shop reply.
template <const P::Member& M>
std::vector<CurrencyStoreltemData> GoodsList(const JsonDict& data) {
  auto goods = RR::RecordsOrNull<CurrencyStoreltemData, M>(data);
  if (!goods) throw ReplyError("no list \"" + std::string(M.name) + "\"");
  return std::move(*goods);
}

void AddGood(CurrencyStoreInfo::Goods& goods, const CurrencyStoreltemData& good) {
  if (!good.goodsId) throw ReplyError("a good without goodsId");
  if (goods.Contains(*good.goodsId)) throw ReplyError("goodsId " + *good.goodsId + " appears twice in one list");
  goods.Add(*good.goodsId, good);
}

void AddTask(OrderedDict<std::int32_t, TaskItemData>& tasks, const TaskItemData& task) {
  if (tasks.Contains(task.taskId)) throw ReplyError("taskId " + std::to_string(task.taskId) + " appears twice");
  tasks.Add(task.taskId, task);
}

}  // namespace

// ---------------------------------------------------------------- the shared steps

engine::Routine GameRoot::Converse(engine::RoutineWith<CallResult> call, Operation operation) {
  CallResult result = co_await std::move(call);
  if (result.outcome == CallResult::Outcome::NotSent) co_return;
  if (result.outcome == CallResult::Outcome::Failed) {
    if (operation.failed)
      operation.failed(*this);
    else
      NetworkRetry(operation.retry);
    co_return;
  }
  Log(std::string(operation.what) + ": " + result.text);
  bool applied = false;
  bool read = Handle(operation.what, [&] {
    ServerReply reply = ReadReply(result.text, *result.endpoint, operation.policy);
    applied = reply.kind == Kind::Ok;
    operation.apply(*this, reply);
  });
  if (!read && operation.unreadable) operation.unreadable();
  // Also after an apply step that broke off: what it stored before stays.
  if (applied) UserManager::AnnounceChange();
}

bool GameRoot::Usable(const ServerReply& reply, const Action& retry) {
  switch (reply.kind) {
    case Kind::Ok:
      return true;
    case Kind::Refused:
      Refusal(reply.reply);
      return false;
    case Kind::DataAbnormal:
      DataAbnormal(retry);
      return false;
    case Kind::Ignored:
      return false;
  }
  return false;
}

GameRoot::Action GameRoot::Again(std::function<void(GameRoot&)> call) {
  auto self = Self();
  return [self, call = std::move(call)] {
    if (GameRoot* root = self.get()) call(*root);
  };
}

// ---------------------------------------------------------------- wheel

void GameRoot::GetLuckyInfo(std::function<void(const LuckyPopupData&)> sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([sucessCB](GameRoot& root) { root.GetLuckyInfo(sucessCB); });
  Operation op{.what = "GetLuckyInfo", .policy = kDataPresent, .retry = retry};
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    using D = P::LuckyInfoData;
    using W = P::WheelItem;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    auto record = std::make_shared<LuckyPopupData>();
    record->maxCount = RR::Read<D::maxCount>(data);
    record->currentCount = RR::Read<D::num>(data);
    engine::PlayerPrefs::SetInt("luckyAdsCount", record->currentCount);
    auto items = RR::ReadOrNull<D::items>(data);
    if (!items || items->empty()) return root.DataAbnormal(retry);
    for (const JsonValue& element : *items) {
      // An element is read as a member would be: an object or a JSON text of one.
      JsonDict holder{{"item", element}};
      auto item = RR::ObjOrNull(holder, "item");
      if (RR::IsMissingOrEmpty(item)) return root.DataAbnormal(retry);
      record->luckyItems.push_back(
          {RR::Read<W::itemId>(*item), RR::Read<W::number>(*item), RR::Read<W::type>(*item), RR::Read<W::icon>(*item)});
    }
    root.userManager->luckyPopupData = record;
    if (sucessCB) sucessCB(*record);
  };
  StartRoutine(Converse(net->Call(P::GetLuckyInfo), std::move(op)));
}

void GameRoot::GetLuckyReward(Action successCall, Action failCall) {
  Action retry = Again([successCall, failCall](GameRoot& root) { root.GetLuckyReward(successCall, failCall); });
  if (!userManager->luckyPopupData) return NetworkRetry(retry);
  NetManager* net = Net();
  if (!net) return;
  // "data" comes with refusals too: it is read before the code (see ReadReply).
  Operation op{.what = "GetLuckyReward", .policy = kDataPresent, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::LuckyDrawRewardData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    UserManager& um = *root.userManager;
    if (!um.luckyPopupData) throw ReplyError("no spin data");
    LuckyPopupData& wheel = *um.luckyPopupData;
    wheel.itemId = RR::Read<D::itemId>(data);
    wheel.currentCount = RR::Read<D::todayNum>(data);
    if (!wheel.luckyItems.empty() && wheel.itemId == wheel.luckyItems.back().id) {
      // The last item is the life prize.
      um.UpdateLife(RR::Read<D::physicalStrengthInfo>(data));
      wheel.rewardNum = 5;
    } else {
      wheel.rewardNum = RR::Read<D::rewardNum>(data);
      CopyAssets(um, RR::Read<D::assetsVO>(data));
    }
    if (um.activationInfo) ++um.activationInfo->currentBigTurntable;
    if (successCall) successCall();
  };
  P::RspLuckyDrawStart body{userManager->luckyPopupData->currentCount};
  StartRoutine(Converse(net->Call(P::GetLuckyDrawReward, body), std::move(op)));
}

// ---------------------------------------------------------------- shop

void GameRoot::GetShopData(Action sucessCB, Action failCB) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([sucessCB, failCB](GameRoot& root) { root.GetShopData(sucessCB, failCB); });
  // A reply object without members is read on (and cannot be: it has no code).
  constexpr ReplyPolicy policy{.noMembers = Then::Accept, .dataNull = Then::Unreadable, .dataEmpty = Then::Accept};
  Operation op{.what = "GetShopData", .policy = policy, .retry = retry};
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    using D = P::ShopData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    auto gold = GoodsList<D::goldList>(data);
    auto physical = GoodsList<D::physicalList>(data);
    auto diamond = GoodsList<D::diamondList>(data);
    auto advert = GoodsList<D::adList>(data);
    auto store = std::make_shared<CurrencyStoreInfo>();
    for (const auto& g : gold) {
      AddGood(store->goldDic, g);
      AddGood(store->cenDic, g);
    }
    for (const auto& g : physical) {
      AddGood(store->physicalDic, g);
      if (g.goodsUseType == 1) AddGood(store->cenDic, g);
    }
    for (const auto& g : advert) AddGood(store->adDic, g);
    for (const auto& g : diamond) {
      AddGood(store->diamondDic, g);
      if (g.goodsUseType == 1) AddGood(store->cenDic, g);
    }
    root.userManager->storeInfo = store;
    if (sucessCB) sucessCB();
  };
  StartRoutine(Converse(net->Call(P::GetShopData), std::move(op)));
}

void GameRoot::GetBuyGoods(CurrencyStoreltemData item, IntCallback sucessCB, Action failCB, Action defFailCB) {
  P::ReqBuyGoods body{item.currentVodNum, item.goodsId};
  Action retry = Again(
      [item, sucessCB, failCB, defFailCB](GameRoot& root) { root.GetBuyGoods(item, sucessCB, failCB, defFailCB); });
  auto self = Self();
  WithLoadingPopup([self, body, retry, sucessCB, failCB, defFailCB](Action close) {
    GameRoot* root = self.get();
    if (!root) return close();
    NetManager* net = root->Net();
    if (!net) return close();
    // "data" is taken as it comes: absent or null, it cannot be read.
    constexpr ReplyPolicy policy{
        .dataAbsent = Then::Unreadable, .dataNull = Then::Unreadable, .dataEmpty = Then::Accept};
    // An unreadable reply must not leave the overlay up.
    Operation op{.what = "GetBuyGoods", .policy = policy, .retry = retry, .unreadable = close};
    op.failed = [close, failCB, retry](GameRoot& root) {
      close();
      if (failCB) failCB();
      root.NetworkRetry(retry);
    };
    op.apply = [close, retry, sucessCB, defFailCB](GameRoot& root, const ServerReply& reply) {
      using D = P::BuyGoodsData;
      if (reply.kind == Kind::Refused) {
        close();
        if (defFailCB) defFailCB();
        return root.Refusal(reply.reply);
      }
      if (!root.Usable(reply, retry)) return close();
      const JsonDict& data = *reply.data;
      UserManager& um = *root.userManager;
      if (RR::Has(data, D::assetsVO)) CopyAssets(um, RR::Read<D::assetsVO>(data));
      if (RR::Has(data, D::physicalStrengthInfo)) {
        JsonDict life = RR::Read<D::physicalStrengthInfo>(data);
        um.nextRecoveryCountDown = RR::Read<P::PhysicalStrengthInfo::nextRecoveryCountDown>(life);
        um.UpdateLife(life);
      }
      std::int32_t watched = RR::Has(data, D::vdoNum) ? RR::Read<D::vdoNum>(data) : 0;
      close();
      if (sucessCB) sucessCB(watched);
    };
    root->StartRoutine(root->Converse(net->Call(P::GetBuyGoods, body), std::move(op)));
  });
}

// ---------------------------------------------------------------- chest

void GameRoot::GetBoxCoolingTime(TextCallback successCall, Action fallCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall, fallCall](GameRoot& root) { root.GetBoxCoolingTime(successCall, fallCall); });
  Operation op{.what = "GetBoxCoolingTime", .policy = kDataObjectCodeAsText, .retry = retry};
  op.failed = [retry, fallCall](GameRoot& root) {
    if (fallCall) fallCall();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::BoxCoolingTimeData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    root.userManager->boxOpenNum = RR::Read<D::openNum>(data);
    std::string remain = RR::Read<D::remainTime>(data);
    if (!remain.empty() && successCall) successCall(remain);
  };
  StartRoutine(Converse(net->Call(P::GetBoxCoolingTime), std::move(op)));
}

void GameRoot::GetBoxReward(TextCallback successCall, TextCallback failCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall, failCall](GameRoot& root) { root.GetBoxReward(successCall, failCall); });
  Operation op{.what = "GetBoxReward", .policy = kDataObjectCodeAsText, .retry = retry};
  op.apply = [retry, successCall, failCall](GameRoot& root, const ServerReply& reply) {
    using D = P::BoxRewardData;
    // A refusal hands the server's message to the caller before the prompt shows it.
    if (reply.kind == Kind::Refused && failCall) failCall(RR::Read<P::Envelope::message>(reply.reply));
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    auto assets = RR::ReadOrNull<D::assetsVO>(data);
    if (!assets) return root.DataAbnormal(retry);
    UserManager& um = *root.userManager;
    CopyAssets(um, *assets);
    if (successCall) successCall(RR::Read<D::remainTime>(data));
    // Stored after the callback has run.
    um.boxOpenNum = RR::Read<D::openNum>(data);
    um.chestReward = RR::Read<D::reward>(data);
  };
  P::ReqGetBoxReward body{userManager->uid + "#" + std::to_string(userManager->boxOpenNum)};
  StartRoutine(Converse(net->Call(P::GetBoxReward, body), std::move(op)));
}

// ---------------------------------------------------------------- lives and levels

void GameRoot::UpdateLife(IntCallback sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([sucessCB](GameRoot& root) { root.UpdateLife(sucessCB); });
  // An empty reply offers the data-abnormal popup, but a null or empty "data" is dropped.
  constexpr ReplyPolicy policy{.missing = Then::DataAbnormal,
                               .noMembers = Then::DataAbnormal,
                               .dataNull = Then::Ignore,
                               .dataEmpty = Then::Ignore};
  Operation op{.what = "UpdateLife", .policy = policy, .retry = retry};
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    if (!root.Usable(reply, retry)) return;
    auto life = RR::ReadOrNull<P::UpdateLifeData::physicalStrengthInfo>(*reply.data);
    if (!life) return root.DataAbnormal(retry);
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
  Action retry = Again([successCall](GameRoot& root) { root.StartGame(successCall); });
  Operation op{.what = "StartGame", .policy = kDataObjectOrAbnormal, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using D = P::StartGameData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    JsonDict life = RR::Read<D::physicalStrengthInfo>(data);
    engine::PlayerPrefs::SetInt("num_lives", RR::Read<P::PhysicalStrengthInfo::currentNum>(life));
    UserManager& um = *root.userManager;
    um.UpdateLife(life);
    um.playNum = RR::Read<D::num>(data);
    root.UpdateLife(nullptr);
    if (successCall) successCall();
  };
  Log("开始关卡: " + std::to_string(userManager->passLevel));
  P::ReqStartGameData body{userManager->passLevel};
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
    CopyAssets(um, RR::Read<D::assetsVO>(data));
    std::int32_t gold = RR::Read<D::reward>(data);
    um.rewardGold = gold;
    std::int32_t diamonds = RR::Read<D::diamondNum>(data);
    um.rewardDia = diamonds;
    um.aSign = RR::Read<D::aSign>(data);
    if (successCall) successCall({gold, diamonds});
  };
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
    if (!assets) return root.DataAbnormal(retry);
    UserManager& um = *root.userManager;
    CopyAssets(um, *assets);
    um.aSign = -1;
    if (successCall) successCall(doubled);
  };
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
    if (reply.kind == Kind::Refused) {
      root.Refusal(reply.reply);
      if (failCall) failCall();
      return;
    }
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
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
    if (type == 4) {
      CopyAssets(um, RR::Read<D::assetsVO>(data));
    } else {
      std::int32_t watched = RR::Read<D::vdoNum>(data);
      if (!um.checkIncreaseSteps) throw ReplyError("the extra-steps offer is gone");
      um.checkIncreaseSteps->currentNum = watched;
    }
    if (successCall) successCall();
  };
  P::ReqIncreaseSteps body{type, userManager->checkIncreaseSteps->currentNum};
  StartRoutine(Converse(net->Call(P::GetIncreaseSteps, body), std::move(op)));
}

// ---------------------------------------------------------------- tasks

void GameRoot::GetTaskInfo(Action sucessCB, Action failCB) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([sucessCB, failCB](GameRoot& root) { root.GetTaskInfo(sucessCB, failCB); });
  // "data" comes with refusals too: it is read before the code (see ReadReply).
  Operation op{.what = "GetTaskInfo", .policy = kDataPresent, .retry = retry};
  op.failed = [retry, failCB](GameRoot& root) {
    if (failCB) failCB();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    using D = P::TaskInfoData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    auto achievements = RR::RecordsOrNull<TaskItemData, D::achievementTasks>(data);
    auto daily = RR::RecordsOrNull<TaskItemData, D::dayTasks>(data);
    if (!achievements || !daily) return root.DataAbnormal(retry);
    auto tasks = std::make_shared<AllTask>();
    for (const auto& t : *achievements) AddTask(tasks->achievementTasks, t);
    for (const auto& t : *daily) AddTask(tasks->dayTasks, t);
    root.userManager->allTask = tasks;
    if (sucessCB) sucessCB();
  };
  StartRoutine(Converse(net->Call(P::GetTaskInfo), std::move(op)));
}

void GameRoot::GetTaskReward(TaskItemData taskItem, Action sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([taskItem, sucessCB](GameRoot& root) { root.GetTaskReward(taskItem, sucessCB); });
  Operation op{.what = "GetTaskReward", .policy = kDataPresent, .retry = retry};
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    if (reply.kind == Kind::Refused) {
      root.Refusal(reply.reply);
      if (sucessCB) sucessCB();  // after a refusal too
      return;
    }
    if (!root.Usable(reply, retry)) return;
    auto assets = RR::ReadOrNull<P::TaskRewardData::assetsVO>(*reply.data);
    if (!assets) return root.DataAbnormal(retry);
    CopyAssets(*root.userManager, *assets);
    if (sucessCB) sucessCB();
  };
  P::ReqGetTaskReward body{taskItem.taskId, 0};
  StartRoutine(Converse(net->Call(P::GetTaskReward, body), std::move(op)));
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
    for (PropItem& p : um.allProp.props)
      if (p.propId == propId) p.propNum = count;
    um.diamondNum = RR::Read<P::AssetsVO::diamondNum>(RR::Read<D::assetsVO>(data));
    if (successCall) successCall(count);
  };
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
    if (!used || used->empty()) throw ReplyError("no prop in userPropVO");
    std::int32_t count = used->front().propNum;
    for (PropItem& p : root.userManager->allProp.props)
      if (p.propId == propId) p.propNum = count;
    if (successCall) successCall(count);
  };
  P::ReqUseProp body{propId};
  StartRoutine(Converse(net->Call(P::GetUseProp, body), std::move(op)));
}

// ---------------------------------------------------------------- gift card and web page

void GameRoot::GetActivationInfo(Action sucessCB, Action fallCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([sucessCB, fallCall](GameRoot& root) { root.GetActivationInfo(sucessCB, fallCall); });
  // "data" comes with refusals too and is read before the code (see ReadReply); null offers
  // the data-abnormal popup, an object without members is a record of defaults.
  constexpr ReplyPolicy policy{.dataNull = Then::DataAbnormal, .dataEmpty = Then::Accept};
  Operation op{.what = "GetActivationInfo", .policy = policy, .retry = retry};
  op.failed = [retry, fallCall](GameRoot& root) {
    if (fallCall) fallCall();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    if (reply.kind == Kind::Ignored) return;
    // A refusal's record must be readable too.
    std::optional<ActivationInfo> info;
    if (reply.data) info = RR::Record<ActivationInfo>(*reply.data);
    if (root.Usable(reply, retry)) root.userManager->activationInfo = std::make_shared<ActivationInfo>(*info);
    if (sucessCB) sucessCB();  // in every case
  };
  StartRoutine(Converse(net->Call(P::GetActivationInfo), std::move(op)));
}

void GameRoot::GetWeb(TextCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall](GameRoot& root) { root.GetWeb(successCall); });
  Operation op{.what = "GetWeb", .policy = kDataObjectOrAbnormal, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    if (!root.Usable(reply, retry)) return;
    std::string url = RR::Read<P::WebData::webUrl>(*reply.data);
    root.userManager->webUrl = url;
    if (successCall) successCall(url);
  };
  StartRoutine(Converse(net->Call(P::GetWeb), std::move(op)));
}

void GameRoot::GetWebBgf(Action successCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall](GameRoot& root) { root.GetWebBgf(successCall); });
  Operation op{.what = "GetWebBgf", .policy = kDataObjectOrAbnormal, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using G = P::WebGift;
    if (!root.Usable(reply, retry)) return;
    UserManager& um = *root.userManager;
    std::optional<JsonDict> gift = RR::ReadOrNull<P::WebGiftData::webGift>(*reply.data);
    if (gift) {
      um.isActivation = RR::Read<G::isActivation>(*gift);
      um.SetActivationGifUrl(RR::Read<G::imgUrl>(*gift));
      um.webViewType = RR::Read<G::webViewType>(*gift);
    } else {
      um.isActivation = false;
    }
    if (successCall) successCall();
  };
  StartRoutine(Converse(net->Call(P::GetWebBgf), std::move(op)));
}

// ---------------------------------------------------------------- account cancellation

void GameRoot::Cancellation(Action finishCallback, Action failCallback) {
  std::string device = GetDevice();
  Action retry =
      Again([finishCallback, failCallback](GameRoot& root) { root.Cancellation(finishCallback, failCallback); });
  auto self = Self();
  WithLoadingPopup([self, device, retry, finishCallback, failCallback](Action close) {
    GameRoot* root = self.get();
    if (!root) return close();
    NetManager* net = root->Net();
    if (!net) return close();
    // Only the code counts; an empty reply offers the data-abnormal popup.
    constexpr ReplyPolicy policy{.missing = Then::DataAbnormal, .noMembers = Then::DataAbnormal, .readsData = false};
    Operation op{.what = "Cancellation", .policy = policy, .retry = retry, .unreadable = close};
    op.failed = [close, retry, failCallback](GameRoot& root) {
      close();
      root.NetworkRetry(retry);
      if (failCallback) failCallback();
    };
    op.apply = [self, close, retry, finishCallback, failCallback](GameRoot& root, const ServerReply& reply) {
      if (reply.kind == Kind::DataAbnormal) {
        if (failCallback) failCallback();
        return root.DataAbnormal(retry);  // the overlay stays up beneath it
      }
      if (reply.kind == Kind::Refused) {
        close();
        root.Refusal(reply.reply);
        if (failCallback) failCallback();
        return;
      }
      // The account is gone with its session: authenticate afresh, then fetch the home data
      // again, each after the previous one has arrived.
      root.EquipmentAuthentication([self, close, finishCallback] {
        GameRoot* r = self.get();
        if (!r) return;
        r->userManager->storeInfo = std::make_shared<CurrencyStoreInfo>();
        r->GetWebBgf([self, close, finishCallback] {
          if (!self.alive()) return;
          self->GetShopData(
              [self, close, finishCallback] {
                if (!self.alive()) return;
                self->GetLuckyInfo([self, close, finishCallback](const LuckyPopupData&) {
                  if (!self.alive()) return;
                  self->RefreshHomeAfterAccountChange(10008);
                  close();
                  if (finishCallback) finishCallback();
                });
              },
              nullptr);
        });
      });
    };
    root->StartRoutine(root->Converse(net->Call(P::Cancellation, device), std::move(op)));
  });
}

}  // namespace pq

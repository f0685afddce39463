// The server operations of GameRoot: the steps they all share, and the wheel, shop, chest and
// account cancellation. Lives, levels, extra steps and props are in GameRootLevels.cpp, tasks
// and the gift card in GameRootTasksAndGift.cpp, the helpers they share in
// GameRootFacadeHelpers.h.
//
// One method per operation, each a short "check and apply" of its reply. Converse awaits the
// call; a network failure offers the retry popup (20001) unless the operation says otherwise.
// ReadReply (ServerReply.h) reads the part every reply shares under the operation's policy;
// Usable gives the shared answer to a reply without usable data (a refusal shows the server's
// message, missing data offers the retry popup 20002); then the operation reads its members by
// the protocol's constants, stores them and runs the caller's callback. The policies, and where
// an operation departs from the shared answer, are written at each operation.
#include "core/Const.h"
#include "core/GameRoot.h"
#include "core/GameRootFacadeHelpers.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

namespace pq {

using namespace facade_detail;

namespace {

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

}  // namespace

// ---------------------------------------------------------------- the shared steps

engine::Routine GameRoot::Converse(engine::RoutineWith<CallResult> call, Operation operation) {
  CallResult result = co_await std::move(call);
  if (operation.settled) operation.settled();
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
                  // An account popup left open shows the fresh guest.
                  engine::GameObject* account = engine::GameObject::Find("AccountPopup(Clone)");
                  if (account && self->screens.checkLoginState) self->screens.checkLoginState(*account);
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

// The server operations of GameRoot: one method per operation, each with its own reading of
// the reply. The shared pattern, in the order every handler applies it unless it says
// otherwise: a network failure offers the retry popup (20001); an empty reply is dropped; a
// "code" other than 1 shows the server's message; a reply without "data" offers the retry
// popup (20002); then the data is read and stored and the caller's callback runs.
#include "core/Const.h"
#include "core/GameRoot.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

namespace pq {

namespace {

using RR = ReplyReader;

bool IsSuccess(const JsonDict& reply) { return RR::Int(reply, "code") == 1; }

// The balances after an operation.
void CopyAssets(UserManager& um, const JsonDict& assets) {
  um.goldNum = RR::Int(assets, "goldNum");
  um.diamondNum = RR::Int(assets, "diamondNum");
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

// ---------------------------------------------------------------- wheel

void GameRoot::GetLuckyInfo(std::function<void(const LuckyPopupData&)> sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, sucessCB] {
    if (self.alive()) self->GetLuckyInfo(sucessCB);
  };
  net->Send(net->Call(protocol::GetLuckyInfo),
            OnReply("GetLuckyInfo",
                    [retry, sucessCB](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      JsonDict data = RR::Obj(*reply, "data");
                      auto record = std::make_shared<LuckyPopupData>();
                      record->maxCount = RR::Int(data, "maxCount");
                      record->currentCount = RR::Int(data, "num");
                      engine::PlayerPrefs::SetInt("luckyAdsCount", record->currentCount);
                      auto items = RR::ListOrNull(data, "items");
                      if (!items || items->empty()) return root.DataAbnormal(retry);
                      for (const JsonValue& element : *items) {
                        JsonDict holder{{"item", element}};
                        auto item = RR::ObjOrNull(holder, "item");
                        if (RR::IsMissingOrEmpty(item)) return root.DataAbnormal(retry);
                        record->luckyItems.push_back({RR::Int(*item, "itemId"), RR::Int(*item, "number"),
                                                      RR::Int(*item, "type"), RR::Text(*item, "icon")});
                      }
                      root.userManager->luckyPopupData = record;
                      if (sucessCB) sucessCB(*record);
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetLuckyReward(Action successCall, Action failCall) {
  auto self = Self();
  auto retry = [self, successCall, failCall] {
    if (self.alive()) self->GetLuckyReward(successCall, failCall);
  };
  if (!userManager->luckyPopupData) return NetworkRetry(retry);
  NetManager* net = Net();
  if (!net) return;
  protocol::RspLuckyDrawStart body{userManager->luckyPopupData->currentCount};
  net->Send(net->Call(protocol::GetLuckyDrawReward, body),
            OnReply("GetLuckyReward",
                    [successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      std::int32_t code = RR::Int(*reply, "code");
                      // The data is read before the code: a refusal carries it too.
                      std::optional<JsonDict> data = RR::ObjOrNull(*reply, "data");
                      if (code != 1) return root.Refusal(*reply);
                      UserManager& um = *root.userManager;
                      if (!data || !um.luckyPopupData) throw ReplyError("no spin data");
                      LuckyPopupData& wheel = *um.luckyPopupData;
                      wheel.itemId = RR::Int(*data, "itemId");
                      wheel.currentCount = RR::Int(*data, "todayNum");
                      if (!wheel.luckyItems.empty() && wheel.itemId == wheel.luckyItems.back().id) {
                        // The last item is the life prize.
                        um.UpdateLife(RR::Obj(*data, "physicalStrengthInfo"));
                        wheel.rewardNum = 5;
                      } else {
                        wheel.rewardNum = RR::Int(*data, "rewardNum");
                        CopyAssets(um, RR::Obj(*data, "assetsVO"));
                      }
                      if (um.activationInfo) ++um.activationInfo->currentBigTurntable;
                      if (successCall) successCall();
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

// ---------------------------------------------------------------- shop

void GameRoot::GetShopData(Action sucessCB, Action failCB) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, sucessCB, failCB] {
    if (self.alive()) self->GetShopData(sucessCB, failCB);
  };
  net->Send(net->Call(protocol::GetShopData),
            OnReply("GetShopData",
                    [retry, sucessCB](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (!reply) return;
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      JsonDict data = RR::Obj(*reply, "data");
                      auto list = [&](const char* name) {
                        auto goods = RR::RecordsOrNull<CurrencyStoreltemData>(data, name);
                        if (!goods) throw ReplyError(std::string("no list \"") + name + "\"");
                        return *goods;
                      };
                      auto gold = list("goldList");
                      auto physical = list("physicalList");
                      auto diamond = list("diamondList");
                      auto advert = list("adList");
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
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetBuyGoods(CurrencyStoreltemData item, IntCallback sucessCB, Action failCB, Action defFailCB) {
  protocol::ReqBuyGoods body{item.currentVodNum, item.goodsId};
  auto self = Self();
  auto retry = [self, item, sucessCB, failCB, defFailCB] {
    if (self.alive()) self->GetBuyGoods(item, sucessCB, failCB, defFailCB);
  };
  WithLoadingPopup([self, body, retry, sucessCB, failCB, defFailCB](Action close) {
    GameRoot* root = self.get();
    if (!root) return close();
    NetManager* net = root->Net();
    if (!net) return close();
    net->Send(net->Call(protocol::GetBuyGoods, body),
              root->OnReply(
                  "GetBuyGoods",
                  [close, sucessCB, defFailCB](GameRoot& root, const std::string& text) {
                    auto reply = RR::Object(text);
                    if (RR::IsMissingOrEmpty(reply)) return close();
                    if (!IsSuccess(*reply)) {
                      close();
                      if (defFailCB) defFailCB();
                      return root.Refusal(*reply);
                    }
                    UserManager& um = *root.userManager;
                    JsonDict data = RR::Obj(*reply, "data");
                    if (RR::Has(data, "assetsVO")) CopyAssets(um, RR::Obj(data, "assetsVO"));
                    if (RR::Has(data, "physicalStrengthInfo")) {
                      JsonDict life = RR::Obj(data, "physicalStrengthInfo");
                      um.nextRecoveryCountDown = RR::Int(life, "nextRecoveryCountDown");
                      um.UpdateLife(life);
                    }
                    std::int32_t watched = RR::Has(data, "vdoNum") ? RR::Int(data, "vdoNum") : 0;
                    close();
                    if (sucessCB) sucessCB(watched);
                  },
                  close),  // an unreadable reply must not leave the overlay up
              root->OnFailure([close, failCB, retry](GameRoot& root) {
                close();
                if (failCB) failCB();
                root.NetworkRetry(retry);
              }),
              nullptr);
  });
}

// ---------------------------------------------------------------- chest

void GameRoot::GetBoxCoolingTime(TextCallback successCall, Action fallCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall, fallCall] {
    if (self.alive()) self->GetBoxCoolingTime(successCall, fallCall);
  };
  net->Send(net->Call(protocol::GetBoxCoolingTime),
            OnReply("GetBoxCoolingTime",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (RR::Text(*reply, "code") != "1") return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      root.userManager->boxOpenNum = RR::Int(*data, "openNum");
                      std::string remain = RR::Text(*data, "remainTime");
                      if (!remain.empty() && successCall) successCall(remain);
                    }),
            OnFailure([retry, fallCall](GameRoot& root) {
              if (fallCall) fallCall();
              root.NetworkRetry(retry);
            }),
            nullptr);
}

void GameRoot::GetBoxReward(TextCallback successCall, TextCallback failCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall, failCall] {
    if (self.alive()) self->GetBoxReward(successCall, failCall);
  };
  protocol::ReqGetBoxReward body{userManager->uid + "#" + std::to_string(userManager->boxOpenNum)};
  net->Send(net->Call(protocol::GetBoxReward, body),
            OnReply("GetBoxReward",
                    [retry, successCall, failCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (RR::Text(*reply, "code") != "1") {
                        if (failCall) failCall(RR::Text(*reply, "message"));
                        return root.Refusal(*reply);
                      }
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      auto assets = RR::ObjOrNull(*data, "assetsVO");
                      if (!assets) return root.DataAbnormal(retry);
                      UserManager& um = *root.userManager;
                      CopyAssets(um, *assets);
                      if (successCall) successCall(RR::Text(*data, "remainTime"));
                      // Stored after the callback has run.
                      um.boxOpenNum = RR::Int(*data, "openNum");
                      um.chestReward = RR::Int(*data, "reward");
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

// ---------------------------------------------------------------- lives and levels

void GameRoot::UpdateLife(IntCallback sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, sucessCB] {
    if (self.alive()) self->UpdateLife(sucessCB);
  };
  net->Send(net->Call(protocol::UpdateLife),
            OnReply("UpdateLife",
                    [retry, sucessCB](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return root.DataAbnormal(retry);
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return;
                      auto life = RR::ObjOrNull(*data, "physicalStrengthInfo");
                      if (!life) return root.DataAbnormal(retry);
                      std::int32_t next = RR::Int(*life, "nextRecoveryCountDown");
                      UserManager& um = *root.userManager;
                      um.nextRecoveryCountDown = next;
                      um.UpdateLife(*life);
                      if (sucessCB) sucessCB(next);
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::StartGame(Action successCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall] {
    if (self.alive()) self->StartGame(successCall);
  };
  Log("开始关卡: " + std::to_string(userManager->passLevel));
  protocol::ReqStartGameData body{userManager->passLevel};
  net->Send(net->Call(protocol::StartGame, body),
            OnReply("StartGame",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return root.DataAbnormal(retry);
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      JsonDict life = RR::Obj(*data, "physicalStrengthInfo");
                      engine::PlayerPrefs::SetInt("num_lives", RR::Int(life, "currentNum"));
                      UserManager& um = *root.userManager;
                      um.UpdateLife(life);
                      um.playNum = RR::Int(*data, "num");
                      root.UpdateLife(nullptr);
                      if (successCall) successCall();
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetRewardByStar(std::int32_t level, std::int32_t starNum,
                               std::function<void(std::array<std::int32_t, 2>)> successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, level, starNum, successCall, failCall] {
    if (self.alive()) self->GetRewardByStar(level, starNum, successCall, failCall);
  };
  protocol::ReqGameFinishData body{level, userManager->uid + "#" + std::to_string(userManager->playNum), starNum};
  net->Send(net->Call(protocol::GetRewardByStar, body),
            OnReply("GetRewardByStar",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return root.DataAbnormal(retry);
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      UserManager& um = *root.userManager;
                      ++um.passLevel;  // the level counts as passed before the data is looked at
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      CopyAssets(um, RR::Obj(*data, "assetsVO"));
                      std::int32_t gold = RR::Int(*data, "reward");
                      um.rewardGold = gold;
                      std::int32_t diamonds = RR::Int(*data, "diamondNum");
                      um.rewardDia = diamonds;
                      um.aSign = RR::Int(*data, "aSign");
                      if (successCall) successCall({gold, diamonds});
                    }),
            OnFailure([retry, failCall](GameRoot& root) {
              if (failCall) failCall();
              root.NetworkRetry(retry);
            }),
            nullptr);
}

void GameRoot::GetDoubleReward(IntCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall] {
    if (self.alive()) self->GetDoubleReward(successCall);
  };
  protocol::ReqGetDoubleRewardData body{userManager->passLevel % 301 - 1, userManager->aSign};
  net->Send(net->Call(protocol::GetDoubleReward, body),
            OnReply("GetDoubleReward",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return root.DataAbnormal(retry);
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      JsonDict data = RR::Obj(*reply, "data");
                      std::int32_t doubled = RR::Int(data, "doubleReward");
                      auto assets = RR::ObjOrNull(data, "assetsVO");
                      if (!assets) return root.DataAbnormal(retry);
                      UserManager& um = *root.userManager;
                      CopyAssets(um, *assets);
                      um.aSign = -1;
                      if (successCall) successCall(doubled);
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetCheckIncreaseSteps(Action successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall, failCall] {
    if (self.alive()) self->GetCheckIncreaseSteps(successCall, failCall);
  };
  net->Send(net->Call(protocol::GetCheckIncreaseSteps),
            OnReply("GetCheckIncreaseSteps",
                    [retry, successCall, failCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (!IsSuccess(*reply)) {
                        root.Refusal(*reply);
                        if (failCall) failCall();
                        return;
                      }
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      auto offer = std::make_shared<CheckIncreaseSteps>();
                      offer->maxNum = RR::Int(*data, "maxNum");
                      offer->stepsPrice = RR::Int(*data, "stepsPrice");
                      offer->currentNum = RR::Int(*data, "currentNum");
                      root.userManager->checkIncreaseSteps = offer;
                      if (successCall) successCall();
                    }),
            OnFailure([retry, failCall](GameRoot& root) {
              if (failCall) failCall();
              root.NetworkRetry(retry);
            }),
            nullptr);
}

void GameRoot::GetIncreaseSteps(std::int32_t type, Action successCall, Action failCall) {
  if (!userManager->checkIncreaseSteps) {
    engine::Log::Warning("GetIncreaseSteps before any extra-steps offer: nothing is sent");
    return;
  }
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, type, successCall, failCall] {
    if (self.alive()) self->GetIncreaseSteps(type, successCall, failCall);
  };
  protocol::ReqIncreaseSteps body{type, userManager->checkIncreaseSteps->currentNum};
  net->Send(net->Call(protocol::GetIncreaseSteps, body),
            OnReply("GetIncreaseSteps",
                    [retry, type, successCall, failCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (!IsSuccess(*reply)) {
                        if (failCall) failCall();  // no prompt for this refusal
                        return;
                      }
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      UserManager& um = *root.userManager;
                      if (type == 4) {
                        CopyAssets(um, RR::Obj(*data, "assetsVO"));
                      } else {
                        std::int32_t watched = RR::Int(*data, "vdoNum");
                        if (!um.checkIncreaseSteps) throw ReplyError("the extra-steps offer is gone");
                        um.checkIncreaseSteps->currentNum = watched;
                      }
                      if (successCall) successCall();
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

// ---------------------------------------------------------------- tasks

void GameRoot::GetTaskInfo(Action sucessCB, Action failCB) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, sucessCB, failCB] {
    if (self.alive()) self->GetTaskInfo(sucessCB, failCB);
  };
  net->Send(net->Call(protocol::GetTaskInfo),
            OnReply("GetTaskInfo",
                    [retry, sucessCB](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      // The data is read before the code: a refusal carries it too.
                      std::optional<JsonDict> data = RR::ObjOrNull(*reply, "data");
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!data) throw ReplyError("no task data");
                      auto achievements = RR::RecordsOrNull<TaskItemData>(*data, "achievementTasks");
                      auto daily = RR::RecordsOrNull<TaskItemData>(*data, "dayTasks");
                      if (!achievements || !daily) return root.DataAbnormal(retry);
                      auto tasks = std::make_shared<AllTask>();
                      for (const auto& t : *achievements) AddTask(tasks->achievementTasks, t);
                      for (const auto& t : *daily) AddTask(tasks->dayTasks, t);
                      root.userManager->allTask = tasks;
                      if (sucessCB) sucessCB();
                    }),
            OnFailure([retry, failCB](GameRoot& root) {
              if (failCB) failCB();
              root.NetworkRetry(retry);
            }),
            nullptr);
}

void GameRoot::GetTaskReward(TaskItemData taskItem, Action sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, taskItem, sucessCB] {
    if (self.alive()) self->GetTaskReward(taskItem, sucessCB);
  };
  protocol::ReqGetTaskReward body{taskItem.taskId, 0};
  net->Send(net->Call(protocol::GetTaskReward, body),
            OnReply("GetTaskReward",
                    [retry, sucessCB](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (IsSuccess(*reply)) {
                        if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                        JsonDict data = RR::Obj(*reply, "data");
                        auto assets = RR::ObjOrNull(data, "assetsVO");
                        if (!assets) return root.DataAbnormal(retry);
                        CopyAssets(*root.userManager, *assets);
                      } else {
                        root.Refusal(*reply);
                      }
                      if (sucessCB) sucessCB();  // after a refusal too
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

// ---------------------------------------------------------------- props

void GameRoot::GetPropsNum(Action successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall, failCall] {
    if (self.alive()) self->GetPropsNum(successCall, failCall);
  };
  net->Send(net->Call(protocol::GetPropsNum),
            OnReply("GetPropsNum",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      UserManager& um = *root.userManager;
                      um.num = RR::Int(*data, "num");
                      auto props = RR::RecordsOrNull<PropItem>(*data, "userPropVO");
                      if (!props) throw ReplyError("no prop list");
                      um.allProp.props = std::move(*props);
                      if (successCall) successCall();
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetBuyProp(std::int32_t id, std::int32_t type, IntCallback successCall, Action failCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, id, type, successCall, failCall] {
    if (self.alive()) self->GetBuyProp(id, type, successCall, failCall);
  };
  protocol::ReqBuyProp body{id, userManager->num, type};
  net->Send(net->Call(protocol::GetBuyProp, body),
            OnReply("GetBuyProp",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      JsonDict data = RR::Obj(*reply, "data");
                      JsonDict bought = RR::Obj(data, "Props");
                      std::int32_t propId = RR::Int(bought, "propId");
                      std::int32_t count = RR::Int(bought, "propNum");
                      UserManager& um = *root.userManager;
                      for (PropItem& p : um.allProp.props)
                        if (p.propId == propId) p.propNum = count;
                      um.diamondNum = RR::Int(RR::Obj(data, "assetsVO"), "diamondNum");
                      if (successCall) successCall(count);
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetUseProp(std::int32_t propId, IntCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, propId, successCall] {
    if (self.alive()) self->GetUseProp(propId, successCall);
  };
  protocol::ReqUseProp body{propId};
  net->Send(net->Call(protocol::GetUseProp, body),
            OnReply("GetUseProp",
                    [retry, propId, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      auto used = RR::RecordsOrNull<PropItem>(*data, "userPropVO");
                      if (!used || used->empty()) throw ReplyError("no prop in userPropVO");
                      std::int32_t count = used->front().propNum;
                      for (PropItem& p : root.userManager->allProp.props)
                        if (p.propId == propId) p.propNum = count;
                      if (successCall) successCall(count);
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

// ---------------------------------------------------------------- gift card and web page

void GameRoot::GetActivationInfo(Action sucessCB, Action fallCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, sucessCB, fallCall] {
    if (self.alive()) self->GetActivationInfo(sucessCB, fallCall);
  };
  net->Send(net->Call(protocol::GetActivationInfo),
            OnReply("GetActivationInfo",
                    [retry, sucessCB](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return;
                      // The data is read before the code: a refusal carries it too.
                      std::optional<ActivationInfo> info = RR::RecordOrNull<ActivationInfo>(*reply, "data");
                      if (IsSuccess(*reply)) {
                        if (!info)
                          root.DataAbnormal(retry);
                        else
                          root.userManager->activationInfo = std::make_shared<ActivationInfo>(*info);
                      } else {
                        root.Refusal(*reply);
                      }
                      if (sucessCB) sucessCB();  // in every case
                    }),
            OnFailure([retry, fallCall](GameRoot& root) {
              if (fallCall) fallCall();
              root.NetworkRetry(retry);
            }),
            nullptr);
}

void GameRoot::GetWeb(TextCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall] {
    if (self.alive()) self->GetWeb(successCall);
  };
  net->Send(net->Call(protocol::GetWeb),
            OnReply("GetWeb",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return root.DataAbnormal(retry);
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      std::string url = RR::Text(*data, "webUrl");
                      root.userManager->webUrl = url;
                      if (successCall) successCall(url);
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

void GameRoot::GetWebBgf(Action successCall) {
  NetManager* net = Net();
  if (!net) return;
  auto self = Self();
  auto retry = [self, successCall] {
    if (self.alive()) self->GetWebBgf(successCall);
  };
  net->Send(net->Call(protocol::GetWebBgf),
            OnReply("GetWebBgf",
                    [retry, successCall](GameRoot& root, const std::string& text) {
                      auto reply = RR::Object(text);
                      if (RR::IsMissingOrEmpty(reply)) return root.DataAbnormal(retry);
                      if (!IsSuccess(*reply)) return root.Refusal(*reply);
                      if (!RR::Has(*reply, "data")) return root.DataAbnormal(retry);
                      auto data = RR::ObjOrNull(*reply, "data");
                      if (RR::IsMissingOrEmpty(data)) return root.DataAbnormal(retry);
                      UserManager& um = *root.userManager;
                      std::optional<JsonDict> gift = RR::ObjOrNull(*data, "webGift");
                      if (gift) {
                        um.isActivation = RR::BoolText(*gift, "isActivation");
                        um.SetActivationGifUrl(RR::Text(*gift, "imgUrl"));
                        um.webViewType = RR::Int(*gift, "webViewType");
                      } else {
                        um.isActivation = false;
                      }
                      if (successCall) successCall();
                    }),
            OnFailure([retry](GameRoot& root) { root.NetworkRetry(retry); }), nullptr);
}

// ---------------------------------------------------------------- account cancellation

void GameRoot::Cancellation(Action finishCallback, Action failCallback) {
  std::string device = GetDevice();
  auto self = Self();
  auto retry = [self, finishCallback, failCallback] {
    if (self.alive()) self->Cancellation(finishCallback, failCallback);
  };
  WithLoadingPopup([self, device, retry, finishCallback, failCallback](Action close) {
    GameRoot* root = self.get();
    if (!root) return close();
    NetManager* net = root->Net();
    if (!net) return close();
    net->Send(net->Call(protocol::Cancellation, device),
              root->OnReply(
                  "Cancellation",
                  [self, close, retry, finishCallback, failCallback](GameRoot& root, const std::string& text) {
                    auto reply = RR::Object(text);
                    if (RR::IsMissingOrEmpty(reply)) {
                      if (failCallback) failCallback();
                      return root.DataAbnormal(retry);  // the overlay stays up beneath it
                    }
                    if (!IsSuccess(*reply)) {
                      close();
                      root.Refusal(*reply);
                      if (failCallback) failCallback();
                      return;
                    }
                    // The account is gone with its session: authenticate afresh, then fetch the
                    // home data again, each after the previous one has arrived.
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
                  },
                  close),
              root->OnFailure([close, retry, failCallback](GameRoot& root) {
                close();
                root.NetworkRetry(retry);
                if (failCallback) failCallback();
              }));
  });
}

}  // namespace pq

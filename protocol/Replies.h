// The records inside the game server's replies, as member tables: each struct names the
// members the game reads, with their kinds (Member.h), and `members` lists them in the order
// the server writes them. Server code writes `AssetsVO::goldNum.name` where it builds a reply,
// the client's reader reads the same constant, and the tests check real replies against the
// tables. Every reply is {"code", "message", "data"}; Envelope holds those three names.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/Member.h"

namespace pq::protocol {

// The shape every reply shares: "code" 1 is success; any other code is a refusal whose
// "message" is shown to the player as it is.
struct Envelope {
  static constexpr Member code = Int("code");
  static constexpr Member message = Text("message");
  static constexpr Member data = Member{"data", Type::Any};
  static constexpr std::int32_t kSuccess = 1;
};

// Lives now, milliseconds to the next life, and what one level costs.
struct PhysicalStrengthInfo {
  static constexpr Member currentNum = Int("currentNum");
  static constexpr Member nextRecoveryCountDown = Int("nextRecoveryCountDown");
  static constexpr Member lessPhysical = Int("lessPhysical");
  static constexpr std::array members{currentNum, nextRecoveryCountDown, lessPhysical};
};

// Balances after an operation (totals, never differences).
struct AssetsVO {
  static constexpr Member goldNum = Int("goldNum");
  static constexpr Member diamondNum = Int("diamondNum");
  static constexpr std::array members{goldNum, diamondNum};
};

// The player's record. All twelve members are always present; a null leaves the client's copy
// as it was.
struct UserInfo {
  static constexpr Member uid = Text("uid").Nullable();
  static constexpr Member userName = Text("userName").Nullable();
  static constexpr Member status = Int("status").Nullable();  // 0 guest, 1 account, 2 suspended
  static constexpr Member token = Text("token").Nullable();
  static constexpr Member avatar = Text("avatar").Nullable();
  static constexpr Member goldNum = Int("goldNum").Nullable();
  static constexpr Member diamondNum = Int("diamondNum").Nullable();
  static constexpr Member passLevel = Int("passLevel").Nullable();
  static constexpr Member isActivation = Bool("isActivation").Nullable();
  static constexpr Member isNoAd = Bool("isNoAd").Nullable();
  static constexpr Member wid = Text("wid").Nullable();
  static constexpr Member did = Text("did").Nullable();
  static constexpr std::array members{uid,        userName,  status,       token,  avatar, goldNum,
                                      diamondNum, passLevel, isActivation, isNoAd, wid,    did};
};

// What the session start tells besides the player: lives and two prices.
struct AppInfo {
  static constexpr Member physicalStrengthInfo = Object("physicalStrengthInfo", PhysicalStrengthInfo::members);
  static constexpr Member reviveNum = Int("reviveNum").Optional();
  static constexpr Member propPrice = Int("propPrice").Optional();
  static constexpr std::array members{physicalStrengthInfo, reviveNum, propPrice};
};

// One good of a shop list.
struct Goods {
  static constexpr Member goodsId = Text("goodsId");
  static constexpr Member goodsIcon = Text("goodsIcon");
  static constexpr Member goodsType = Int("goodsType");
  static constexpr Member goodsNum = Int("goodsNum");
  static constexpr Member goodsPrice = Text("goodsPrice");
  static constexpr Member currentVodNum = Int("currentVodNum");
  static constexpr Member goodsUseType = Int("goodsUseType");
  static constexpr Member isUnlock = Bool("isUnlock");
  static constexpr std::array members{goodsId,    goodsIcon,     goodsType,    goodsNum,
                                      goodsPrice, currentVodNum, goodsUseType, isUnlock};
};

// One daily or achievement task.
struct Task {
  static constexpr Member taskId = Int("taskId");
  static constexpr Member taskBigType = Int("taskBigType");
  static constexpr Member taskType = Int("taskType");
  static constexpr Member taskTitle = Text("taskTitle");
  static constexpr Member currentNum = Int("currentNum");
  static constexpr Member taskCondition = Int("taskCondition");
  static constexpr Member taskRewardGold = Int("taskRewardGold");
  static constexpr std::array members{taskId,     taskBigType,   taskType,      taskTitle,
                                      currentNum, taskCondition, taskRewardGold};
};

// A prop (purchasable booster) and how many the player holds.
struct Prop {
  static constexpr Member propId = Int("propId");
  static constexpr Member propNum = Int("propNum");
  static constexpr std::array members{propId, propNum};
};

// One slot of the lucky wheel; the last slot of the list is the life prize.
struct WheelItem {
  static constexpr Member itemId = Int("itemId");
  static constexpr Member type = Int("type");  // 1, 2 or 4
  static constexpr Member number = Int("number");
  static constexpr Member icon = Text("icon");
  static constexpr std::array members{itemId, type, number, icon};
};

// The gift-card entry of the home scene.
struct WebGift {
  static constexpr Member isActivation = BoolText("isActivation");
  static constexpr Member imgUrl = Text("imgUrl");
  static constexpr Member webViewType = Int("webViewType");
  static constexpr std::array members{isActivation, imgUrl, webViewType};
};

}  // namespace pq::protocol

// Endpoints: every endpoint of the game server, one descriptor each (Endpoint.h), with the
// members of "data" that the game reads. This is the one place where the paths are written.
//
//   co_await net.Call(protocol::StartGame, protocol::ReqStartGameData{level});   // client
//   const protocol::Endpoint* e = protocol::Find(request.path);                   // server
#pragma once

#include <array>
#include <string_view>

#include "protocol/Endpoint.h"
#include "protocol/Replies.h"
#include "protocol/Requests.h"

namespace pq::protocol {

// ---- the members of "data", per endpoint ----

struct AuthDeviceData {
  // The quoted names are the keys as they stand in the reply's JSON, so renaming the constant is
  // harmless to the protocol while changing the text is not.
  static constexpr Member token = Text("token");  // the session token; never empty
  static constexpr Member appInfo = Object("appInfo", AppInfo::members);
  static constexpr Member userInfo = Object("userInfo", UserInfo::members);
  // The descriptor's data span points at this array, so it must have static storage. A member
  // declared above but not listed here is not part of the endpoint's description.
  static constexpr std::array members{token, appInfo, userInfo};
};

// Holds no token: the session token is described in AuthDeviceData alone, and binding a login
// brings back only the user's details.
struct BindingLoginData {
  static constexpr Member userInfo = Object("userInfo", UserInfo::members);
  static constexpr std::array members{userInfo};
};

// Only itemId and todayNum are described as present for every prize, so a reader must test the
// other three before using them. kGetLuckyDrawReward sets dataOnRefusal, which means this data is
// there for a refused draw too.
struct LuckyDrawRewardData {
  static constexpr Member itemId = Int("itemId");
  static constexpr Member todayNum = Int("todayNum");
  // The life prize (the last wheel item) carries lives; every other prize an amount and balances.
  static constexpr Member physicalStrengthInfo =
      Object("physicalStrengthInfo", PhysicalStrengthInfo::members).Optional();
  static constexpr Member rewardNum = Int("rewardNum").Optional();
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members).Optional();
  static constexpr std::array members{itemId, todayNum, physicalStrengthInfo, rewardNum, assetsVO};
};

// What comes back depends on the good, so all three members are optional and a reader must be
// ready for any of them to be missing.
struct BuyGoodsData {
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members).Optional();
  static constexpr Member physicalStrengthInfo =
      Object("physicalStrengthInfo", PhysicalStrengthInfo::members).Optional();
  static constexpr Member vdoNum = Int("vdoNum").Optional();  // adverts watched toward the good; 0 when absent
  static constexpr std::array members{assetsVO, physicalStrengthInfo, vdoNum};
};

struct TaskRewardData {
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members);
  static constexpr std::array members{assetsVO};
};

// The lives come in the same physicalStrengthInfo form as in UpdateLifeData, so one reader can
// serve both replies.
struct StartGameData {
  static constexpr Member physicalStrengthInfo = Object("physicalStrengthInfo", PhysicalStrengthInfo::members);
  static constexpr Member num = Int("num");  // the play counter
  static constexpr std::array members{physicalStrengthInfo, num};
};

// assetsVO carries balances, while reward and diamondNum are the amounts won by this one finish;
// they must not be mixed up when shown.
struct RewardByStarData {
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members);
  static constexpr Member reward = Int("reward");          // gold won
  static constexpr Member diamondNum = Int("diamondNum");  // diamonds won
  static constexpr Member aSign = Int("aSign");            // the double-reward ticket
  static constexpr std::array members{assetsVO, reward, diamondNum, aSign};
};

struct DoubleRewardData {
  static constexpr Member doubleReward = Int("doubleReward");
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members);
  static constexpr std::array members{doubleReward, assetsVO};
};

// remainTime is declared as Text although it holds a number, so it has to be converted before any
// arithmetic; reading it as an Int would not match the reply.
struct BoxRewardData {
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members);
  static constexpr Member remainTime = Text("remainTime");  // milliseconds, as a text of digits
  static constexpr Member openNum = Int("openNum");
  static constexpr Member reward = Int("reward");
  static constexpr std::array members{assetsVO, remainTime, openNum, reward};
};

// Both members are optional because a reply brings the part that fits the way of paying: balances
// for diamonds, the advert count for an advert.
struct IncreaseStepsData {
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members).Optional();  // paid with diamonds
  static constexpr Member vdoNum = Int("vdoNum").Optional();                            // after an advert
  static constexpr std::array members{assetsVO, vdoNum};
};

// A list even when a single prop was used. Its order carries meaning, so sorting it before taking
// the first entry would lose which prop was used.
struct UsePropData {
  static constexpr Member userPropVO = List("userPropVO", Prop::members);  // the used prop first
  static constexpr std::array members{userPropVO};
};

// "Props" is a single object here, not a list, and its capital letter belongs to the name: JSON
// keys are case-sensitive, so it cannot be brought into line with the other members.
struct BuyPropData {
  static constexpr Member Props = Object("Props", Prop::members);  // the bought prop and its new count
  static constexpr Member assetsVO = Object("assetsVO", AssetsVO::members);
  static constexpr std::array members{Props, assetsVO};
};

// The order of items matters: the life prize is the last one, and LuckyDrawRewardData relies on
// that when it tells prizes with lives from those with amounts.
struct LuckyInfoData {
  static constexpr Member maxCount = Int("maxCount");
  static constexpr Member num = Int("num");
  static constexpr Member items = List("items", WheelItem::members);
  static constexpr std::array members{maxCount, num, items};
};

// The four lists share the Goods record and none is optional, so a shelf without goods is an empty
// list, not a missing member.
struct ShopData {
  static constexpr Member goldList = List("goldList", Goods::members);
  static constexpr Member physicalList = List("physicalList", Goods::members);
  static constexpr Member diamondList = List("diamondList", Goods::members);
  static constexpr Member adList = List("adList", Goods::members);
  static constexpr std::array members{goldList, physicalList, diamondList, adList};
};

// Achievement and daily tasks have the same record, so only the list a task came in tells the two
// kinds apart here. kGetTaskInfo sets dataOnRefusal, so both lists can be read from a refusal as
// well.
struct TaskInfoData {
  static constexpr Member achievementTasks = List("achievementTasks", Task::members);
  static constexpr Member dayTasks = List("dayTasks", Task::members);
  static constexpr std::array members{achievementTasks, dayTasks};
};

// Each requirement stands beside the current value of the same type, an Int pair and a Bool pair,
// so both sides can be compared from one reply.
struct ActivationInfoData {
  static constexpr Member requireBigTurntable = Int("requireBigTurntable");
  static constexpr Member requireLogin = Bool("requireLogin");
  static constexpr Member currentBigTurntable = Int("currentBigTurntable");
  static constexpr Member currentIsLogin = Bool("currentIsLogin");
  static constexpr std::array members{requireBigTurntable, requireLogin, currentBigTurntable, currentIsLogin};
};

struct UpdateLifeData {
  static constexpr Member physicalStrengthInfo = Object("physicalStrengthInfo", PhysicalStrengthInfo::members);
  static constexpr std::array members{physicalStrengthInfo};
};

// The same two members as in BoxRewardData, but here the text may be empty, so test for that
// before converting it to a number.
struct BoxCoolingTimeData {
  static constexpr Member remainTime = Text("remainTime");  // an empty text means none is given
  static constexpr Member openNum = Int("openNum");
  static constexpr std::array members{remainTime, openNum};
};

struct CheckIncreaseStepsData {
  static constexpr Member maxNum = Int("maxNum");
  static constexpr Member stepsPrice = Int("stepsPrice");
  static constexpr Member currentNum = Int("currentNum");
  static constexpr std::array members{maxNum, stepsPrice, currentNum};
};

// num counts adverts and says nothing about how many props the user holds; those are in
// userPropVO.
struct PropsNumData {
  static constexpr Member num = Int("num");  // the prop advert counter
  static constexpr Member userPropVO = List("userPropVO", Prop::members);
  static constexpr std::array members{num, userPropVO};
};

struct WebData {
  static constexpr Member webUrl = Text("webUrl");
  static constexpr std::array members{webUrl};
};

// Nullable is not the same as Optional: the key stays in the object with null as its value, as in
// {"webGift": null}, where an optional member may be left out altogether.
struct WebGiftData {
  static constexpr Member webGift = Object("webGift", WebGift::members).Nullable();  // null: no gift entry
  static constexpr std::array members{webGift};
};

// ---- the endpoints ----

namespace detail {
// Fills Endpoint by position, so the values must follow the order of its fields. The last two
// parameters stand the other way round from those fields: a caller that wants dataOnRefusal has to
// write the idempotency first, as kGetLuckyDrawReward does. Without an idempotency the rule is
// RunsAgain. The identity flag is fixed to false, which is why the identity endpoints are written
// out by hand.
constexpr Endpoint Post(std::string_view name, std::string_view path, std::span<const Member> request,
                        std::span<const Member> data, Idempotency idempotency = {}, bool dataOnRefusal = false) {
  return Endpoint{name, path, Method::Post, false, Body::Record, request, data, dataOnRefusal, idempotency};
}
// There is no body that could hold a key member, so the idempotency is left empty and a repeated
// GET is run again.
constexpr Endpoint Get(std::string_view name, std::string_view path, std::span<const Member> data,
                       bool dataOnRefusal = false) {
  return Endpoint{name, path, Method::Get, false, Body::None, {}, data, dataOnRefusal, {}};
}
}  // namespace detail

// Identity endpoints: enveloped POSTs with the "rcs" and "platform" headers.
inline constexpr Endpoint kAuthDevice{"AuthDevice", "/auth/device",         Method::Post, true, Body::DeviceObject,
                                      {},           AuthDeviceData::members};
// Combines the identity headers with an ordinary record body, which detail::Post cannot express.
// No repeat rule is given, so a resent login runs again.
inline constexpr Endpoint kBindingLogin{
    "BindingLogin",           "/levelGame/user/login", Method::Post, true, Body::Record, kMembersOf<RepLoginBodyInfo>,
    BindingLoginData::members};
// The body is the bare device text, where kAuthDevice wraps the same text in an object. Both spans
// stay empty: there is no record to describe, and the game reads nothing from "data".
inline constexpr Endpoint kCancellation{"Cancellation", "/levelGame/user/cancellation", Method::Post, true,
                                        Body::DeviceText};

// The other POSTs: enveloped, the session token only.
inline constexpr Endpoint kReqInstallReferrer =
    detail::Post("ReqInstallReferrer", "/levelGame/invite/callback", kMembersOf<ReqInstallReferrerInfo>, {});
// RspLuckyDrawStart describes the request body here; the reply is LuckyDrawRewardData. The advert
// count in "frequency" tells a retry from the next draw.
inline constexpr Endpoint kGetLuckyDrawReward =
    detail::Post("GetLuckyDrawReward", "/levelGame/bigTurntable/reward", kMembersOf<RspLuckyDrawStart>,
                 LuckyDrawRewardData::members, {Repeat::CountedAdvert, "wheel", "frequency"}, true);
// The key uses the vdoNum of the request, the count the client had seen, so a resend carries the
// same value. The vdoNum in BuyGoodsData is a separate member read from the reply.
inline constexpr Endpoint kGetBuyGoods =
    detail::Post("GetBuyGoods", "/levelGame/shop/buyGoods", kMembersOf<ReqBuyGoods>, BuyGoodsData::members,
                 {Repeat::CountedAdvert, "goods", "vdoNum"});
// DailyTask and not ByReference, because aTaskId stays the same from day to day: as a lasting
// reference it would let a daily task be claimed only once.
inline constexpr Endpoint kGetTaskReward =
    detail::Post("GetTaskReward", "/levelGame/task/taskReward", kMembersOf<ReqGetTaskReward>, TaskRewardData::members,
                 {Repeat::DailyTask, "task", "aTaskId"});
// No repeat rule: nothing in the body marks a retry, so a start sent twice counts as two requests.
inline constexpr Endpoint kStartGame = detail::Post("StartGame", "/levelGame/playLog/entranceByPhysical",
                                                    kMembersOf<ReqStartGameData>, StartGameData::members);
// The key begins with "finish:" followed by the request's num. kGetBoxReward also takes its key
// from a member called num, and only the prefixes "finish" and "chest" keep equal values of the
// two apart.
inline constexpr Endpoint kGetRewardByStar =
    detail::Post("GetRewardByStar", "/levelGame/playLog/getRewardByStar", kMembersOf<ReqGameFinishData>,
                 RewardByStarData::members, {Repeat::ByReference, "finish", "num"});
// The aSign sent here is the ticket that RewardByStarData handed out, so a finish has to be
// answered before its reward can be doubled. As the ticket names the request for good, a resend
// gets the stored reply and not a second doubling.
inline constexpr Endpoint kGetDoubleReward =
    detail::Post("GetDoubleReward", "/levelGame/playLog/getDoubleReward", kMembersOf<ReqGetDoubleRewardData>,
                 DoubleRewardData::members, {Repeat::ByReference, "double", "aSign"});
inline constexpr Endpoint kGetBoxReward =
    detail::Post("GetBoxReward", "/levelGame/box/getReward", kMembersOf<ReqGetBoxReward>, BoxRewardData::members,
                 {Repeat::ByReference, "chest", "num"});
// Paying with diamonds (type 4) runs again; after an advert the count names the request.
inline constexpr Endpoint kGetIncreaseSteps =
    detail::Post("GetIncreaseSteps", "/levelGame/playLog/increaseSteps", kMembersOf<ReqIncreaseSteps>,
                 IncreaseStepsData::members, {Repeat::CountedAdvert, "steps", "vdoNum"});
// Using and buying a prop both run again when resent: two identical bodies may be two real uses or
// purchases, and nothing in them would show the difference.
inline constexpr Endpoint kGetUseProp =
    detail::Post("GetUseProp", "/levelGame/prop/useProps", kMembersOf<ReqUseProp>, UsePropData::members);
inline constexpr Endpoint kGetBuyProp =
    detail::Post("GetBuyProp", "/levelGame/prop/buyPropByHero", kMembersOf<ReqBuyProp>, BuyPropData::members);

// GETs: no body, no envelope, the "token" header only.
inline constexpr Endpoint kGetLuckyInfo =
    detail::Get("GetLuckyInfo", "/levelGame/bigTurntable/items", LuckyInfoData::members);
inline constexpr Endpoint kGetShopData = detail::Get("GetShopData", "/levelGame/shop/shopList", ShopData::members);
// The final true is dataOnRefusal: the task lists are present even when "code" is not 1, so a
// caller should not drop "data" on a refusal. The same holds for kGetActivationInfo.
inline constexpr Endpoint kGetTaskInfo =
    detail::Get("GetTaskInfo", "/levelGame/task/taskList", TaskInfoData::members, true);
inline constexpr Endpoint kGetActivationInfo =
    detail::Get("GetActivationInfo", "/levelGame/user/activationInfo", ActivationInfoData::members, true);
inline constexpr Endpoint kUpdateLife =
    detail::Get("UpdateLife", "/levelGame/physical/recovery", UpdateLifeData::members);
inline constexpr Endpoint kGetBoxCoolingTime =
    detail::Get("GetBoxCoolingTime", "/levelGame/box/boxCoolingTime", BoxCoolingTimeData::members);
// Only asks for the limit, the price and the current count; the extra steps themselves are
// obtained through kGetIncreaseSteps, whose path differs by the missing "check".
inline constexpr Endpoint kGetCheckIncreaseSteps =
    detail::Get("GetCheckIncreaseSteps", "/levelGame/playLog/checkIncreaseSteps", CheckIncreaseStepsData::members);
inline constexpr Endpoint kGetPropsNum =
    detail::Get("GetPropsNum", "/levelGame/prop/getPropsNum", PropsNumData::members);
inline constexpr Endpoint kGetWeb = detail::Get("GetWeb", "/levelGame/user/getWeb", WebData::members);
// The path ends in getWebgf while the name says GetWebBgf. Find compares whole paths exactly, so
// the spelling in the path is the one that counts.
inline constexpr Endpoint kGetWebBgf = detail::Get("GetWebBgf", "/levelGame/user/getWebgf", WebGiftData::members);

// Typed handles: the endpoint with the record its body is made of.
inline constexpr EndpointFor<NoBody> AuthDevice{kAuthDevice};
// The record type is written twice, here and in the descriptor's kMembersOf, and both must name
// the same record: this one decides what a call may send, the other describes its members.
inline constexpr EndpointFor<RepLoginBodyInfo> BindingLogin{kBindingLogin};
// NoBody means that there is no request record, not that nothing is sent: this endpoint still
// posts the device text, as AuthDevice posts the device object.
inline constexpr EndpointFor<NoBody> Cancellation{kCancellation};
inline constexpr EndpointFor<ReqInstallReferrerInfo> ReqInstallReferrer{kReqInstallReferrer};
inline constexpr EndpointFor<RspLuckyDrawStart> GetLuckyDrawReward{kGetLuckyDrawReward};
inline constexpr EndpointFor<ReqBuyGoods> GetBuyGoods{kGetBuyGoods};
inline constexpr EndpointFor<ReqGetTaskReward> GetTaskReward{kGetTaskReward};
inline constexpr EndpointFor<ReqStartGameData> StartGame{kStartGame};
inline constexpr EndpointFor<ReqGameFinishData> GetRewardByStar{kGetRewardByStar};
inline constexpr EndpointFor<ReqGetDoubleRewardData> GetDoubleReward{kGetDoubleReward};
inline constexpr EndpointFor<ReqGetBoxReward> GetBoxReward{kGetBoxReward};
inline constexpr EndpointFor<ReqIncreaseSteps> GetIncreaseSteps{kGetIncreaseSteps};
inline constexpr EndpointFor<ReqUseProp> GetUseProp{kGetUseProp};
inline constexpr EndpointFor<ReqBuyProp> GetBuyProp{kGetBuyProp};
// From here on the handles belong to GETs, which have neither a record nor a body.
inline constexpr EndpointFor<NoBody> GetLuckyInfo{kGetLuckyInfo};
inline constexpr EndpointFor<NoBody> GetShopData{kGetShopData};
inline constexpr EndpointFor<NoBody> GetTaskInfo{kGetTaskInfo};
inline constexpr EndpointFor<NoBody> GetActivationInfo{kGetActivationInfo};
inline constexpr EndpointFor<NoBody> UpdateLife{kUpdateLife};
inline constexpr EndpointFor<NoBody> GetBoxCoolingTime{kGetBoxCoolingTime};
inline constexpr EndpointFor<NoBody> GetCheckIncreaseSteps{kGetCheckIncreaseSteps};
inline constexpr EndpointFor<NoBody> GetPropsNum{kGetPropsNum};
inline constexpr EndpointFor<NoBody> GetWeb{kGetWeb};
// A new endpoint needs a descriptor, a handle and an entry in kEndpoints, since Find knows only
// the entries of that array. Its size is written out: an entry too many does not compile, while a
// size raised without an entry leaves a null pointer at the end, which Find would dereference
// while building its map. Paths must differ, because the map keeps the first of two equal ones.
inline constexpr EndpointFor<NoBody> GetWebBgf{kGetWebBgf};

// Every endpoint, identity endpoints first.
inline constexpr std::array<const Endpoint*, 24> kEndpoints{&kAuthDevice,
                                                            &kBindingLogin,
                                                            &kCancellation,
                                                            &kReqInstallReferrer,
                                                            &kGetLuckyDrawReward,
                                                            &kGetBuyGoods,
                                                            &kGetTaskReward,
                                                            &kStartGame,
                                                            &kGetRewardByStar,
                                                            &kGetDoubleReward,
                                                            &kGetBoxReward,
                                                            &kGetIncreaseSteps,
                                                            &kGetUseProp,
                                                            &kGetBuyProp,
                                                            &kGetLuckyInfo,
                                                            &kGetShopData,
                                                            &kGetTaskInfo,
                                                            &kGetActivationInfo,
                                                            &kUpdateLife,
                                                            &kGetBoxCoolingTime,
                                                            &kGetCheckIncreaseSteps,
                                                            &kGetPropsNum,
                                                            &kGetWeb,
                                                            &kGetWebBgf};

// The endpoint at `path`, or nullptr. A hash lookup made once from kEndpoints.
const Endpoint* Find(std::string_view path);

}  // namespace pq::protocol

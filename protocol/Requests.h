// The request bodies the game sends, as records with one field table each. The table names
// every member once, in the order it goes on the wire, with its kind: the client writes a body
// from it, the server and the tests read bodies by the same names. Integers go out as JSON
// numbers, texts as JSON strings, a text that was never set as null.
//
//   std::string body = protocol::ToJson(protocol::ReqStartGameData{12}).dump();  // {"playLevel":12}
//   int level = protocol::Fields<protocol::ReqStartGameData>::playLevel.member.name ...
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "protocol/Member.h"

namespace pq::protocol {

// One field of a record: its member on the wire and where the record keeps it.
template <class Record, class Value>
struct Field {
  Member member;
  Value Record::*value;
};
// Spelled out for compilers without deduction for aggregates (clang before 17, which the
// fuzzing build uses).
template <class Record, class Value>
Field(Member, Value Record::*) -> Field<Record, Value>;

// Specialised once per record below; `all` lists the fields in wire order.
template <class Record>
struct Fields;

// The body of device authentication (Body::DeviceObject): {"device": <the device text>}. The
// text is placed as it is, so the member may hold any JSON value.
struct AuthDeviceBody {
  static constexpr Member device = Member{"device", Type::Any};
};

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
template <>
struct Fields<RepLoginBodyInfo> {
  using R = RepLoginBodyInfo;
  static constexpr Field device{Text("device"), &R::device};
  static constexpr Field account{Text("account"), &R::account};
  static constexpr Field accountType{Int("accountType"), &R::accountType};
  static constexpr Field avatar{Text("avatar"), &R::avatar};
  static constexpr Field name{Text("name"), &R::name};
  static constexpr Field mail{Text("mail"), &R::mail};
  static constexpr Field idToken{Text("idToken"), &R::idToken};
  static constexpr std::tuple all{device, account, accountType, avatar, name, mail, idToken};
};

struct ReqInstallReferrerInfo {
  std::optional<std::string> callbackData;
};
template <>
struct Fields<ReqInstallReferrerInfo> {
  static constexpr Field callbackData{Text("callbackData"), &ReqInstallReferrerInfo::callbackData};
  static constexpr std::tuple all{callbackData};
};

// A lucky-wheel spin: the spins already used today.
struct RspLuckyDrawStart {
  std::int32_t frequency = 0;
};
template <>
struct Fields<RspLuckyDrawStart> {
  static constexpr Field frequency{Int("frequency"), &RspLuckyDrawStart::frequency};
  static constexpr std::tuple all{frequency};
};

struct ReqBuyGoods {
  std::int32_t vdoNum = 0;  // adverts watched toward the good
  std::optional<std::string> goodsId;
};
template <>
struct Fields<ReqBuyGoods> {
  static constexpr Field vdoNum{Int("vdoNum"), &ReqBuyGoods::vdoNum};
  static constexpr Field goodsId{Text("goodsId"), &ReqBuyGoods::goodsId};
  static constexpr std::tuple all{vdoNum, goodsId};
};

struct ReqGetTaskReward {
  std::int32_t aTaskId = 0;
  std::int32_t currentNum = 0;  // always 0
};
template <>
struct Fields<ReqGetTaskReward> {
  static constexpr Field aTaskId{Int("aTaskId"), &ReqGetTaskReward::aTaskId};
  static constexpr Field currentNum{Int("currentNum"), &ReqGetTaskReward::currentNum};
  static constexpr std::tuple all{aTaskId, currentNum};
};

struct ReqStartGameData {
  std::int32_t playLevel = 0;
};
template <>
struct Fields<ReqStartGameData> {
  static constexpr Field playLevel{Int("playLevel"), &ReqStartGameData::playLevel};
  static constexpr std::tuple all{playLevel};
};

// The end of a won level; num is uid + "#" + the play counter, the same on every retry.
struct ReqGameFinishData {
  std::int32_t playLevel = 0;
  std::optional<std::string> num;
  std::int32_t starNum = 0;
};
template <>
struct Fields<ReqGameFinishData> {
  static constexpr Field playLevel{Int("playLevel"), &ReqGameFinishData::playLevel};
  static constexpr Field num{Text("num"), &ReqGameFinishData::num};
  static constexpr Field starNum{Int("starNum"), &ReqGameFinishData::starNum};
  static constexpr std::tuple all{playLevel, num, starNum};
};

struct ReqGetDoubleRewardData {
  std::int32_t playLevel = 0;
  std::int32_t aSign = 0;  // the ticket from the level-finish reply
};
template <>
struct Fields<ReqGetDoubleRewardData> {
  static constexpr Field playLevel{Int("playLevel"), &ReqGetDoubleRewardData::playLevel};
  static constexpr Field aSign{Int("aSign"), &ReqGetDoubleRewardData::aSign};
  static constexpr std::tuple all{playLevel, aSign};
};

// A chest opening; num is uid + "#" + the opening counter.
struct ReqGetBoxReward {
  std::optional<std::string> num;
};
template <>
struct Fields<ReqGetBoxReward> {
  static constexpr Field num{Text("num"), &ReqGetBoxReward::num};
  static constexpr std::tuple all{num};
};

struct ReqIncreaseSteps {
  std::int32_t type = 0;  // 4: pay with diamonds, 1: after an advert
  std::int32_t vdoNum = 0;
};
template <>
struct Fields<ReqIncreaseSteps> {
  static constexpr Field type{Int("type"), &ReqIncreaseSteps::type};
  static constexpr Field vdoNum{Int("vdoNum"), &ReqIncreaseSteps::vdoNum};
  static constexpr std::tuple all{type, vdoNum};
};

struct ReqBuyProp {
  std::int32_t propId = 0;
  std::int32_t vdoNum = 0;
  std::int32_t type = 0;
};
template <>
struct Fields<ReqBuyProp> {
  static constexpr Field propId{Int("propId"), &ReqBuyProp::propId};
  static constexpr Field vdoNum{Int("vdoNum"), &ReqBuyProp::vdoNum};
  static constexpr Field type{Int("type"), &ReqBuyProp::type};
  static constexpr std::tuple all{propId, vdoNum, type};
};

struct ReqUseProp {
  std::int32_t propIds = 0;  // the one prop used
};
template <>
struct Fields<ReqUseProp> {
  static constexpr Field propIds{Int("propIds"), &ReqUseProp::propIds};
  static constexpr std::tuple all{propIds};
};

// The members of a record's table, for code that checks bodies against it.
template <class Record>
constexpr auto MembersOf() {
  return std::apply([](auto... f) { return std::array<Member, sizeof...(f)>{f.member...}; }, Fields<Record>::all);
}
template <class Record>
inline constexpr auto kMembersOf = MembersOf<Record>();

}  // namespace pq::protocol

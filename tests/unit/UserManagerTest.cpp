// The player state and its records: copying a user record and a life record member by member
// (nulls skipped, a missing member ending the copy there), the small rules of the records,
// and how a reply's member texts are read as 32-bit integers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ReplyReader.h"
#include "core/UserManager.h"
#include "engine/Log.h"
#include "framework/LogMgr.h"

namespace {

using pq::JsonDict;
using pq::ReplyError;
using pq::ReplyReader;
using pq::UserManager;

// Feeds JSON records to player-state objects and checks the fields they leave behind, including
// after a call that throws partway. Dict turns a literal into the dictionary the copy methods
// take; it dereferences the result of ReplyReader::Object unchecked, so its text must be a JSON
// object, as "" and "null" give an empty optional. The later tests cover the rules of the small
// records, the reading of integers and the automation view. Tests build their own objects; the
// process-wide log is the one thing changed outside them, and the red-dot test puts it back.
JsonDict Dict(const std::string& json) { return *ReplyReader::Object(json); }

// goldNum is a text and diamondNum a plain number, so one record covers both forms of an integer.
const char* kFullRecord = R"({"uid":"1001","userName":"Ann","status":0,"token":"t-9","avatar":"a",
  "goldNum":"120","diamondNum":7,"passLevel":3,"isActivation":true,"isNoAd":true,"wid":"w1","did":"d1"})";

TEST(UserManagerTest, DefaultsAreThoseOfAFreshPlayer) {
  UserManager um;
  EXPECT_FALSE(um.token.has_value());
  EXPECT_EQ(um.uid, "0");
  EXPECT_EQ(um.maxLife, 30);
  EXPECT_EQ(um.webViewType, 1);
  EXPECT_TRUE(um.canLucky);
  EXPECT_TRUE(um.canChest);
  EXPECT_FALSE(um.storeInfo || um.luckyPopupData || um.activationInfo || um.allTask || um.checkIncreaseSteps);
  // Both are filled first because they start out empty: otherwise the check after Init would pass
  // even if Init did nothing.
  um.luckyPopupData = std::make_shared<pq::LuckyPopupData>();
  um.activationInfo = std::make_shared<pq::ActivationInfo>();
  um.Init();
  EXPECT_FALSE(um.luckyPopupData || um.activationInfo);
}

TEST(UserManagerTest, UpdateInformationCopiesMemberByMemberInItsOrder) {
  UserManager full;
  full.UpdateInformation(Dict(kFullRecord), true);
  EXPECT_EQ(full.uid, "1001");
  EXPECT_EQ(full.userName, "Ann");
  EXPECT_EQ(full.token, "t-9");
  EXPECT_EQ(full.avatar, "a");
  EXPECT_EQ(full.goldNum, 120) << "an integer may come as a text of digits";
  EXPECT_EQ(full.diamondNum, 7);
  EXPECT_EQ(full.passLevel, 3);
  EXPECT_TRUE(full.isActivation);
  EXPECT_TRUE(full.isNoAd);
  EXPECT_EQ(full.wid, "w1");
  EXPECT_EQ(full.did, "d1");

  // `check` runs on the object after the call, whether or not it threw, so a throwing case also
  // shows how far the copy got.
  struct Case {
    const char* name;
    std::string record;
    bool istoken;
    bool throws;
    std::function<void(const UserManager&)> check;
  } cases[] = {
      {"status 1 keeps the avatar", R"({"uid":"1","userName":"n","status":1,"token":"t","avatar":"a","goldNum":1,
        "diamondNum":1,"passLevel":1,"isActivation":false,"isNoAd":false,"wid":"w","did":"d"})",
       true, false, [](const UserManager& um) { EXPECT_EQ(um.avatar, "old"); }},
      {"no userName ends after the uid", R"({"uid":"77","status":1,"goldNum":9})", true, true,
       [](const UserManager& um) {
         EXPECT_EQ(um.uid, "77");
         // The record does hold status 1, but status is copied after userName, so the missing
         // userName leaves it at its default 0. In the same way goldNum keeps its preset 5 instead
         // of becoming 9.
         EXPECT_EQ(um.status, 0);
         EXPECT_EQ(um.goldNum, 5);
       }},
      {"a null member is skipped and the copy goes on", R"({"uid":"2","userName":null,"status":0,"token":null,
        "avatar":null,"goldNum":null,"diamondNum":8,"passLevel":null,"isActivation":null,"isNoAd":null,"wid":null,
        "did":null})",
       true, false,
       [](const UserManager& um) {
         EXPECT_EQ(um.userName, "before");
         EXPECT_EQ(um.token, "keep");
         // A null keeps the preset 5 here, while diamondNum, which comes later in the order, still
         // becomes 8.
         EXPECT_EQ(um.goldNum, 5);
         EXPECT_EQ(um.diamondNum, 8);
       }},
      {"istoken false leaves the token", kFullRecord, false, false,
       [](const UserManager& um) { EXPECT_EQ(um.token, "keep"); }},
      {"istoken false does not need a token member", R"({"uid":"3","userName":"n","status":0,"avatar":"b",
        "goldNum":1,"diamondNum":1,"passLevel":1,"isActivation":false,"isNoAd":false,"wid":"w","did":"d"})",
       false, false, [](const UserManager& um) { EXPECT_EQ(um.avatar, "b"); }},
      {"isActivation must be a JSON boolean", R"({"uid":"4","userName":"n","status":0,"token":"t","avatar":"a",
        "goldNum":1,"diamondNum":1,"passLevel":1,"isActivation":"true","isNoAd":false,"wid":"w","did":"d"})",
       true, true, [](const UserManager& um) { EXPECT_EQ(um.passLevel, 1); }},
      {"a non-numeric status ends the copy", R"({"uid":"5","userName":"n","status":"bound"})", true, true,
       [](const UserManager& um) { EXPECT_EQ(um.userName, "n"); }},
      {"an empty record changes nothing", "{}", true, false, [](const UserManager& um) { EXPECT_EQ(um.uid, "0"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserManager um;
    // The presets differ from the defaults and from the values in the records, so a member left
    // alone can be told from one that was copied or reset.
    um.avatar = "old";
    um.userName = "before";
    um.token = "keep";
    um.goldNum = 5;
    if (c.throws)
      EXPECT_THROW(um.UpdateInformation(Dict(c.record), c.istoken), ReplyError);
    else
      EXPECT_NO_THROW(um.UpdateInformation(Dict(c.record), c.istoken));
    c.check(um);
  }
  // No record at all is accepted without a throw and leaves the defaults.
  UserManager untouched;
  untouched.UpdateInformation(std::nullopt, true);
  EXPECT_EQ(untouched.uid, "0");
}

TEST(UserManagerTest, UpdateLifeCopiesThePresentMembers) {
  UserManager um;
  um.UpdateLife(Dict(R"({"currentNum":12,"nextRecoveryCountDown":1999,"lessPhysical":5})"));
  EXPECT_EQ(um.life, 12);
  EXPECT_EQ(um.lifeCdTime, 1) << "milliseconds to whole seconds, rounded down";
  EXPECT_EQ(um.levelLife, 5);
  EXPECT_EQ(um.nextRecoveryCountDown, 0) << "the callers store the milliseconds themselves";

  // The same object is used again on purpose: the countdown is absent and lessPhysical is null, so
  // the 1 and the 5 of the first call must survive while life moves from 12 to 13.
  um.UpdateLife(Dict(R"({"currentNum":"13","lessPhysical":null})"));
  EXPECT_EQ(um.life, 13);
  EXPECT_EQ(um.lifeCdTime, 1);
  EXPECT_EQ(um.levelLife, 5);
  EXPECT_THROW(um.UpdateLife(Dict(R"({"currentNum":"lots"})")), ReplyError);
}

TEST(UserManagerTest, RecordRules) {
  pq::AllProp props;
  EXPECT_EQ(props.SelPropNum(1), 0);
  // Each entry is an id and then a count. Id 1 comes second and third, so 4 shows that the search
  // stops at the first match: the last would give 6 and a sum 10.
  props.props = {{2, 9}, {1, 4}, {1, 6}};
  EXPECT_EQ(props.SelPropNum(1), 4) << "the first of two props with the same id";

  struct Login {
    // The state is false in just one of the four combinations: login required and not logged in.
    bool requireLogin, currentIsLogin, expected;
  } logins[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
  for (auto l : logins) {
    pq::ActivationInfo info;
    info.requireLogin = l.requireLogin;
    info.currentIsLogin = l.currentIsLogin;
    EXPECT_EQ(info.GetLoginState(), l.expected) << l.requireLogin << l.currentIsLogin;
  }
  pq::ActivationInfo spins;
  EXPECT_TRUE(spins.GetLuckyState()) << "both counts 0";
  // The count is enough once it reaches the requirement: 2 of 3 fails, 3 of 3 passes, and 0 of 0
  // passed above.
  spins.requireBigTurntable = 3;
  spins.currentBigTurntable = 2;
  EXPECT_FALSE(spins.GetLuckyState());
  spins.currentBigTurntable = 3;
  EXPECT_TRUE(spins.GetLuckyState());
}

TEST(UserManagerTest, TheShopAndTaskRedDots) {
  // The price is a text holding the number of views an offer allows, and is compared with the
  // views used: 3 against "3" is used up, 1 against "5" still lights the dot.
  auto good = [](const char* id, int watched, const char* price) {
    pq::CurrencyStoreltemData g;
    g.goodsId = id;
    g.currentVodNum = watched;
    g.goodsPrice = price;
    return g;
  };
  pq::CurrencyStoreInfo shop;
  EXPECT_FALSE(shop.CheckShopRedDot()) << "an empty centre list";
  shop.cenDic.Add("a", good("a", 3, "3"));
  shop.cenDic.Add("b", good("b", 5, "5"));
  EXPECT_FALSE(shop.CheckShopRedDot()) << "every advert offer used up";
  shop.cenDic.Add("c", good("c", 1, "5"));
  EXPECT_TRUE(shop.CheckShopRedDot());

  engine::Log::SetConsoleEnabled(false);
  std::vector<std::string> lines;
  // The sink holds a reference to `lines`, so it has to be removed before this test returns. The
  // checks up to that point are EXPECTs, which do not leave the test early.
  int sink = engine::Log::AddSink([&](engine::LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto& log = pq::LogMgr::GetInstance();
  auto previous = log.isLogSwitch;
  // The switch is forced on so that the log lines compared at the end are written whatever its
  // earlier setting; the old function is put back below.
  log.isLogSwitch = [] { return true; };
  auto task = [](int id, int progress, int target) {
    pq::TaskItemData t;
    t.taskId = id;
    t.currentNum = progress;
    t.taskCondition = target;
    return t;
  };
  pq::AllTask tasks;
  // Progress 2 of 3 is unfinished, so no dot shows; task 2 with 3 of 3 then turns it on.
  tasks.dayTasks.Add(1, task(1, 2, 3));
  EXPECT_FALSE(tasks.CheckTaskRedDot());
  tasks.dayTasks.Add(2, task(2, 3, 3));
  EXPECT_TRUE(tasks.CheckTaskRedDot());
  // Task 2 is still complete here, yet the third call must log the achievement line alone, so
  // achievements take precedence over daily tasks.
  tasks.achievementTasks.Add(3, task(3, 9, 5));
  EXPECT_TRUE(tasks.CheckTaskRedDot());
  log.isLogSwitch = previous;
  engine::Log::RemoveSink(sink);
  engine::Log::SetConsoleEnabled(true);
  // One line for each of the three calls, in call order: no reward, a daily reward waiting, an
  // achievement reward waiting.
  EXPECT_EQ(lines, (std::vector<std::string>{"没奖励", "每日奖励待领取", "成就奖励待领取"}));
}

TEST(UserManagerTest, MemberTextsAreReadAsThirtyTwoBitIntegers) {
  struct Case {
    const char* text;
    // Empty means the text is not a 32-bit integer. ParseInt reports this by its result, whereas
    // ReplyReader::Int throws.
    std::optional<std::int32_t> value;
  } cases[] = {
      {"12", 12},
      {" -7 ", -7},
      {"+3", 3},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", {}},
      {"1.0", {}},
      {"", {}},
      {"abc", {}},
      {"12a", {}},
      {"-", {}},
      {"true", {}},
      {"null", {}},
  };
  for (auto& c : cases) EXPECT_EQ(ReplyReader::ParseInt(c.text), c.value) << '"' << c.text << '"';

  // `o` is a string whose content is itself JSON, unlike a nested object.
  JsonDict reply = Dict(R"({"n":5,"t":"6","f":1.5,"z":null,"o":"{\"a\":1}","b":true})");
  EXPECT_EQ(ReplyReader::Int(reply, "n"), 5);
  EXPECT_EQ(ReplyReader::Int(reply, "t"), 6);
  EXPECT_THROW(ReplyReader::Int(reply, "f"), ReplyError);
  // A null counts as an error for a required integer, while ObjOrNull below turns the same member
  // into an empty optional.
  EXPECT_THROW(ReplyReader::Int(reply, "z"), ReplyError);
  EXPECT_THROW(ReplyReader::Int(reply, "missing"), ReplyError);
  EXPECT_THROW(ReplyReader::Int(reply, "b"), ReplyError);
  EXPECT_EQ(ReplyReader::Int(ReplyReader::Obj(reply, "o"), "a"), 1) << "an object sent as a JSON text";
  EXPECT_FALSE(ReplyReader::ObjOrNull(reply, "z").has_value());
  // An empty body and a JSON null both mean "no object"; text that is not JSON, or JSON of another
  // kind such as an array, throws instead.
  EXPECT_FALSE(ReplyReader::Object("").has_value());
  EXPECT_FALSE(ReplyReader::Object("null").has_value());
  EXPECT_THROW(ReplyReader::Object("<html>"), ReplyError);
  EXPECT_THROW(ReplyReader::Object("[1]"), ReplyError);
}

TEST(UserManagerTest, TheAutomationViewHoldsNoToken) {
  UserManager um;
  um.token = "secret-token";
  pq::Json view = um.ToJson();
  EXPECT_TRUE(view["hasToken"].get<bool>());
  // The whole dump is searched, so the token would be found under whatever key it appeared; only
  // the flag saying that one is set may show.
  EXPECT_EQ(view.dump().find("secret-token"), std::string::npos);
}

}  // namespace

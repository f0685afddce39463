// The text table and the language switch of LangManager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/PlayerPrefs.h"
#include "framework/LangManager.h"
#include "framework/PlayerPrefsDataMgr.h"

namespace {

using pq::LangManager;
using pq::PlayerPrefsDataMgr;

// Every test leaves "Lang" as it found it, so that tests of other screens see their own value.
class LangManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hadLang_ = engine::PlayerPrefs::HasKey("Lang");
    if (hadLang_) savedLang_ = PlayerPrefsDataMgr::Instance().LoadValue<int32_t>("Lang");
  }
  void TearDown() override {
    if (hadLang_) {
      PlayerPrefsDataMgr::Instance().SaveValue("Lang", savedLang_);
    } else {
      engine::PlayerPrefs::DeleteKey("Lang");
    }
  }
  static void SetLang(int32_t code) { PlayerPrefsDataMgr::Instance().SaveValue("Lang", code); }
  static std::string Text(int32_t key) { return LangManager::GetInstance().UpdateLang(key); }

  bool hadLang_ = false;
  int32_t savedLang_ = 0;
};

TEST_F(LangManagerTest, PreferenceChoosesLanguageOnEveryRead) {
  struct Case {
    int32_t code;
    const char* expected;
  };
  const Case cases[] = {{2, "無廣告"}, {1, "无广告"}, {0, "No Ads."}, {7, "No Ads."}, {-1, "No Ads."}};
  for (const Case& c : cases) {
    SetLang(c.code);
    EXPECT_EQ(LangManager::GetInstance().lang(), c.code);
    EXPECT_EQ(Text(10003), c.expected) << "Lang = " << c.code;
  }
  // Switching back must not be masked by a cached language.
  SetLang(2);
  EXPECT_EQ(Text(1031), "寶箱");
  SetLang(1);
  EXPECT_EQ(Text(1031), "宝箱");
}

TEST_F(LangManagerTest, MissingPreferenceMeansEnglish) {
  SetLang(2);
  engine::PlayerPrefs::DeleteKey("Lang");
  EXPECT_LT(LangManager::GetInstance().lang(), 0);
  EXPECT_EQ(Text(10003), "No Ads.");
  EXPECT_EQ(Text(1041), "Tasks");
}

TEST_F(LangManagerTest, SpinCountPhraseHasSingleSpacesAroundNumber) {
  SetLang(0);
  const std::string phrase = Text(1054) + std::to_string(10) + Text(1055);
  EXPECT_EQ(phrase, "2、Spin 10 times");
  SetLang(1);
  EXPECT_EQ(Text(1054) + "10" + Text(1055), "2、玩大转盘10次");
  SetLang(2);
  EXPECT_EQ(Text(1054) + "10" + Text(1055), "2、玩大轉盤10次");
}

TEST_F(LangManagerTest, UnknownKeyThrowsNamingTheKey) {
  SetLang(1);
  for (int32_t key : {0, 1000, 1005, 1024, 10011, 20004, -1}) {
    try {
      Text(key);
      ADD_FAILURE() << "key " << key << " gave a text";
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(key)), std::string::npos) << e.what();
    }
  }
}

TEST(LangDicTest, HoldsExactlyTheKeysOfEveryScreenGroup) {
  std::vector<int32_t> expected;
  auto range = [&expected](int32_t first, int32_t last) {
    for (int32_t k = first; k <= last; ++k) expected.push_back(k);
  };
  range(1001, 1004);         // account popup
  range(1011, 1013);         // settings
  expected.push_back(1023);  // shop
  expected.push_back(1025);
  range(1031, 1032);         // chest
  range(1041, 1044);         // tasks
  range(1051, 1057);         // gift-card activation
  range(1061, 1067);         // account cancellation
  expected.push_back(1071);  // reward popup
  range(1081, 1088);         // boosters
  range(1091, 1095);         // out of moves / time
  range(1101, 1102);         // buy lives
  range(1111, 1112);         // network retry
  range(1121, 1123);         // level start
  range(1131, 1132);         // win and lose
  range(1141, 1149);         // match-3 screen and its popups
  range(1151, 1154);         // level caption, top bar, boot screen, quit prompt
  range(1160, 1162);         // lucky wheel and chest
  range(1180, 1184);         // task popup and shop
  range(1200, 1206);         // how to play, the boosters' help
  expected.push_back(1220);  // screen captions: the advert button
  range(1242, 1245);         // advert screens
  range(1300, 1302);         // account sign-in
  range(1320, 1321);         // the gift page in the game
  range(1400, 1443);         // the level editor
  expected.push_back(1445);  // the level editor's Trial mode
  range(1470, 1499);         // the level editor's "Try" panel
  range(10001, 10010);       // tips and results
  range(20001, 20003);       // network failures, no server key
  ASSERT_EQ(expected.size(), 178u);

  std::vector<int32_t> actual;
  for (const auto& [key, item] : LangManager::Table().dic) actual.push_back(key);
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
}

TEST(LangDicTest, EveryEntryHasAllThreeTexts) {
  for (const auto& [key, item] : LangManager::Table().dic) {
    EXPECT_FALSE(item.en.empty()) << key;
    EXPECT_FALSE(item.zh.empty()) << key;
    EXPECT_FALSE(item.tc.empty()) << key;
    // A Chinese slot holding the English text means a translation was forgotten.
    EXPECT_NE(item.zh, item.en) << key;
    EXPECT_NE(item.tc, item.en) << key;
  }
}

TEST(LangDicTest, KeepsTheExactTexts) {
  const auto& dic = LangManager::Table().dic;
  const pq::LangItem& full = dic.at(1025);
  EXPECT_EQ(full.en, "Full Power");
  EXPECT_EQ(full.zh, "体力已满");
  EXPECT_EQ(full.tc, "體力已滿");

  const pq::LangItem& warning = dic.at(1062);
  EXPECT_EQ(warning.zh,
            "注意。你现在正在进行账号注销操作，\r\n账号注销会导致你的所有游戏数据、\r\n"
            "货币物品、个人信息等都被删除并不可找回，\r\n一旦注销、无法登录，情您慎重考虑.");
  EXPECT_EQ(warning.tc,
            "註意。你現在正在進行賬號註銷操作，\r\n賬號註銷會導致你的所有遊戲數據、\r\n"
            "貨幣物品、個人信息等都被刪除並不可找回，\r\n一旦註銷、無法登錄，情您慎重考慮");
  EXPECT_EQ(warning.en.rfind("Note that you are currently", 0), 0u);
  EXPECT_EQ(warning.en.back(), '.');

  const pq::LangItem& network = dic.at(20001);
  EXPECT_EQ(network.en, "The network status is not good. Please check the network and try again");
  EXPECT_EQ(network.zh, "网络状态不佳，请检查网络后重试");
  EXPECT_EQ(network.tc, "網絡狀態不佳，請檢查網絡後重試");

  // Odd spellings are the game's own and stay as they are, but for the task tabs, which read
  // as typos on screen.
  EXPECT_EQ(dic.at(1002).en, "Cancell");
  EXPECT_EQ(dic.at(1042).en, "Daily");
  EXPECT_EQ(dic.at(1043).en, "Achievements");
}

}  // namespace

#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "EngineTestSupport.h"
#include "engine/Resources.h"
#include "engine/Sprite.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "framework/LogMgr.h"
#include "framework/ResMgr.h"

using namespace engine;
using pq::CDTime;
using pq::EventAction;
using pq::EventCenter;

namespace {

class FrameworkTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    for (const char* name : {"CheckLuckyRedDot", "CheckChestRedDot"})
      EventCenter::GetInstance().AddEventListener(
          name, EventAction::Named(this, name, [this, name] {
            fired.push_back(std::string(name) + "@" + std::to_string(CDTime::GetInstance()->luckyCD) + "/" +
                            std::to_string(CDTime::GetInstance()->chestCD));
          }));
  }
  void TearDown() override {
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }
  std::vector<std::string> fired;
};

TEST_F(FrameworkTest, SingletonMonoMakesOnePersistentObjectAndRemakesItWhenGone) {
  CDTime* first = CDTime::GetInstance();
  EXPECT_EQ(CDTime::GetInstance(), first);
  ASSERT_EQ(first->gameObject()->name, "CDTime");
  EXPECT_EQ(first->gameObject()->scene(), E().persistentScene());
  Destroy(first->gameObject());
  Frames(1);
  CDTime* second = CDTime::GetInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GameObject::Find("CDTime"), second->gameObject());
  EXPECT_EQ(second->luckyCD, 0);
}

TEST_F(FrameworkTest, ChestClockConvertsMillisecondsAndShortTimesEndAtOnce) {
  CDTime* cd = CDTime::GetInstance();
  for (int ms : {0, 999, -5}) {
    fired.clear();
    cd->CheckChestCD(ms);
    EXPECT_EQ(cd->chestCD, 0) << ms;
    EXPECT_EQ(fired, (std::vector<std::string>{"CheckChestRedDot@0/0"})) << "fires within the call for " << ms;
  }
  cd->CheckChestCD(61500);
  EXPECT_EQ(cd->chestCD, 61);
}

TEST_F(FrameworkTest, RestartingTheChestClockReplacesTheCountdown) {
  CDTime* cd = CDTime::GetInstance();
  cd->CheckChestCD(20000);
  Frames(600);
  EXPECT_EQ(cd->chestCD, 10);
  cd->CheckChestCD(30000);
  EXPECT_EQ(cd->chestCD, 30);
  Frames(60);
  EXPECT_EQ(cd->chestCD, 29) << "one per second, not faster";
  Frames(29 * 60);
  EXPECT_EQ(cd->chestCD, 0);
  EXPECT_EQ(fired, (std::vector<std::string>{"CheckChestRedDot@0/0"})) << "the replaced countdown never fires";
}

TEST_F(FrameworkTest, LuckyClockBlocksTheWheelForItsSecondsOfGameTime) {
  bool canSpin = true;
  CDTime* cd = CDTime::GetInstance();
  cd->onLuckyChanged = [&canSpin](bool can) { canSpin = can; };
  cd->CheckLuckyCD(15);
  EXPECT_FALSE(canSpin);
  EXPECT_EQ(cd->luckyCD, 15);
  E().SetTimeScale(0);
  Frames(120);
  EXPECT_EQ(cd->luckyCD, 15) << "paused game time pauses the clock";
  E().SetTimeScale(1);
  Frames(14 * 60);
  EXPECT_EQ(cd->luckyCD, 1);
  EXPECT_TRUE(fired.empty());
  EXPECT_FALSE(canSpin);
  Frames(60);
  EXPECT_EQ(fired, (std::vector<std::string>{"CheckLuckyRedDot@0/0"}));
  EXPECT_TRUE(canSpin);
}

TEST_F(FrameworkTest, ClocksRunOnAcrossSceneLoads) {
  E().scenes().Register("Next", [] { GameObject::Create("Home"); });
  CDTime* cd = CDTime::GetInstance();
  cd->CheckChestCD(3000);
  E().scenes().LoadScene("Next");
  Frames(3 * 60);
  EXPECT_EQ(cd->chestCD, 0);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(FrameworkTest, ResMgrCopiesTemplatesAndSharesSprites) {
  E().resources().RegisterTemplate("Prefab/SmallTip", [](GameObject* parent) {
    GameObject* tip = GameObject::Create("SmallTip", parent);
    GameObject::Create("Text", tip);
    return tip;
  });
  GameObject* top = GameObject::Create("TopCanvas");
  auto& res = pq::ResMgr::GetInstance();
  GameObject* a = res.LoadRes<GameObject>("Prefab/SmallTip", top);
  GameObject* b = res.LoadRes<GameObject>("Prefab/SmallTip", top);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->parent(), top);
  EXPECT_NE(a->FindChild("Text"), nullptr);
  EXPECT_EQ(res.LoadRes<GameObject>("Prefab/Nothing", top), nullptr);

  auto dir = std::filesystem::temp_directory_path() / ("pq-res-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "art/Icons");
  { std::ofstream(dir / "art/Icons/Coin.svg") << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 84 91'/>"; }
  std::filesystem::create_directories(dir / "art/UI");
  { std::ofstream(dir / "art/UI/Frame.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'/>"; }
  { std::ofstream(dir / "art/UI/Frame.slice.json") << R"({"left": 48, "bottom": 40, "right": 48, "top": 32})"; }
  { std::ofstream(dir / "game_configuration.json") << "{\"numExtraMoves\":5}"; }
  E().resources().SetAssetsDir(dir);
  int before = top->childCount();
  auto s1 = res.LoadRes<Sprite>("Icons/Coin", top);
  auto s2 = res.LoadRes<Sprite>("Icons/Coin", top);
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1, s2) << "sprites are shared";
  EXPECT_EQ(s1->width, 84);
  EXPECT_EQ(s1->height, 91) << "the natural size comes from the viewBox";
  auto frame = res.LoadRes<Sprite>("UI/Frame");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 400);
  EXPECT_EQ(frame->border[1], 40) << "the nine-slice border comes from the sidecar";
  EXPECT_EQ(frame->border[3], 32);
  EXPECT_EQ(top->childCount(), before) << "loading a sprite creates nothing in the scene";
  auto text = res.LoadRes<pq::TextAsset>("game_configuration");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "{\"numExtraMoves\":5}");
  EXPECT_FALSE(res.LoadRes<pq::TextAsset>("../etc/passwd"));
  std::filesystem::remove_all(dir);
}

TEST_F(FrameworkTest, LogMgrWritesOnlyWhenTheSwitchIsOn) {
  std::vector<std::string> lines;
  int sink = Log::AddSink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto& lm = pq::LogMgr::GetInstance();
  bool isLog = false;
  lm.isLogSwitch = [&] { return isLog; };
  lm.Log("登录成功");
  EXPECT_TRUE(lines.empty());
  isLog = true;
  lm.Log("登录成功");
  EXPECT_EQ(lines, (std::vector<std::string>{"登录成功"}));
  lm.isLogSwitch = nullptr;
  Log::RemoveSink(sink);
}

}  // namespace

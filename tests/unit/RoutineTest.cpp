/*
 * Runs coroutine routines on components frame by frame and checks when their waits end, how they
 * nest, how values and exceptions pass between them, and what stops them. The tests start a
 * routine on a component, advance the engine by a number of frames and then read what the
 * routine's body wrote into that component. A started routine runs at once up to its first wait,
 * so some records exist before a frame has passed. A frame lasts 1/60 s, and the frame counts in
 * the tests follow from that.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

using namespace engine;

namespace {

// A component whose routines record what they saw.
class Runner : public Component {
 public:
  std::vector<std::string> seen;
  int ticks = 0;
  bool flag = false;

  // Has no end of its own, so it counts until something stops it. Each wait begins when the one
  // before is over.
  Routine Counter(double every) {
    while (true) {
      co_await WaitForSeconds{every};
      ++ticks;
    }
  }
  Routine Steps() {
    seen.push_back("begin");
    co_await NextFrame{};
    seen.push_back("next:" + std::to_string(Engine::current().time().frameCount));
    co_await EndOfFrame{};
    seen.push_back("end:" + std::to_string(Engine::current().time().frameCount));
    co_await WaitUntil{[this] { return flag; }};
    seen.push_back("until");
  }
  // The tag is taken by value, so the routine's own frame keeps it across the wait.
  Routine Child(std::string tag) {
    seen.push_back(tag + ":in");
    co_await WaitForSeconds{0.5};
    seen.push_back(tag + ":out");
  }
  // The second child starts only after the first has finished, so the whole takes two waits of
  // half a second.
  Routine Parent() {
    seen.push_back("parent:in");
    co_await Child("a");
    co_await Child("b");
    seen.push_back("parent:out");
  }
  Routine Failing() {
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
  }
  // A condition that owns what it watches, named before the wait (see Routine.h).
  Routine WaitOnShared(std::shared_ptr<bool> done) {
    auto ready = [done] { return *done; };
    co_await WaitUntil{ready};
    seen.push_back("shared");
  }
  Routine Realtime() {
    co_await WaitForSecondsRealtime{1};
    seen.push_back("real");
  }
  // An asking routine: `text` comes back one frame later (a failure instead when it is "!").
  Routine LeaveNextFrame(std::string text, std::shared_ptr<std::string> out) {
    co_await NextFrame{};
    if (text == "!") throw std::runtime_error("asked to fail");
    *out = text + "@" + std::to_string(Engine::current().time().frameCount);
  }
  // Not a coroutine itself: it joins a routine with the place where that routine leaves its
  // result. Both share `out`, and the text is copied into the routine, so the reference is needed
  // only during this call.
  RoutineWith<std::string> Echo(const std::string& text) {
    auto out = std::make_shared<std::string>();
    return {LeaveNextFrame(text, out), out};
  }
  Routine Asker() {
    // A text long enough to live on the heap, made inside the await and copied (not moved)
    // on purpose: it must be released once.
    std::string first = co_await Echo(std::string(40, 'a'));
    // Drops 38 of the 40 letters and leaves the last two with the frame number, as in "aa@1".
    seen.push_back(first.substr(38));
    seen.push_back(co_await Echo("b"));
    seen.push_back("[" + co_await RoutineWith<std::string>{} + "]");
    seen.push_back(co_await Echo("!"));
    seen.push_back("not reached");
  }
};

class RoutineTest : public pqtest::EngineTest {
 protected:
  Runner* MakeRunner() { return GameObject::Create("Runner")->AddComponent<Runner>(); }
};

TEST_F(RoutineTest, GameTimeWaitsFollowTheTimeScale) {
  Runner* r = MakeRunner();
  r->StartRoutine(r->Counter(1.0));
  Frames(59);
  EXPECT_EQ(r->ticks, 0);
  Frames(1);
  EXPECT_EQ(r->ticks, 1) << "one second is sixty frames of 1/60 s";
  E().SetTimeScale(0.5);
  // At half speed these 60 frames make only half a game second, so the wait of one second needs
  // 120.
  Frames(60);
  EXPECT_EQ(r->ticks, 1) << "at half speed a game second takes two real seconds";
  Frames(60);
  EXPECT_EQ(r->ticks, 2);
  E().SetTimeScale(0);
  Frames(600);
  EXPECT_EQ(r->ticks, 2) << "time scale 0 stops game-time waits";
}

TEST_F(RoutineTest, RealTimeWaitsIgnoreTheTimeScale) {
  Runner* r = MakeRunner();
  E().SetTimeScale(0);
  Frames(1);
  r->StartRoutine(r->Realtime());
  Frames(60);
  EXPECT_EQ(r->seen, (std::vector<std::string>{"real"}));
}

TEST_F(RoutineTest, NextFrameEndOfFrameAndWaitUntil) {
  Runner* r = MakeRunner();
  Frames(1);  // frame 1
  r->StartRoutine(r->Steps());
  EXPECT_EQ(r->seen, (std::vector<std::string>{"begin"})) << "a routine runs at once up to its first wait";
  Frames(1);  // frame 2: next frame, then end of the same frame
  EXPECT_EQ(r->seen, (std::vector<std::string>{"begin", "next:2", "end:2"}));
  // The flag is still false, so the condition is asked in vain and nothing is added.
  Frames(3);
  EXPECT_EQ(r->seen.size(), 3u);
  r->flag = true;
  Frames(1);
  EXPECT_EQ(r->seen.back(), "until");
  EXPECT_EQ(E().routineCount(), 0u) << "a finished routine is gone";
}

TEST_F(RoutineTest, AConditionOwningItsStateIsReleasedOnce) {
  Runner* r = MakeRunner();
  auto done = std::make_shared<bool>(false);
  r->StartRoutine(r->WaitOnShared(done));
  Frames(2);
  *done = true;
  Frames(1);
  EXPECT_EQ(r->seen, (std::vector<std::string>{"shared"}));
  // The parameter, the lambda and the wait each held a copy. A count of 1 means that only the
  // test's own pointer is left.
  EXPECT_EQ(done.use_count(), 1) << "the routine let go of its condition";
}

TEST_F(RoutineTest, AwaitedRoutinesRunInTurn) {
  Runner* r = MakeRunner();
  r->StartRoutine(r->Parent());
  EXPECT_EQ(r->seen, (std::vector<std::string>{"parent:in", "a:in"}));
  // Half a second: "a" ends and "b" begins within the same frame, without a frame lost between
  // them.
  Frames(30);
  EXPECT_EQ(r->seen, (std::vector<std::string>{"parent:in", "a:in", "a:out", "b:in"}));
  Frames(30);
  EXPECT_EQ(r->seen.back(), "parent:out");
}

TEST_F(RoutineTest, AnAskingRoutineHandsItsValueToTheAwaitingOne) {
  Runner* r = MakeRunner();
  r->StartRoutine(r->Asker());
  EXPECT_TRUE(r->seen.empty()) << "the value comes a frame later";
  Frames(1);
  ASSERT_EQ(r->seen.size(), 1u);
  EXPECT_EQ(r->seen[0], "aa@1");
  // "b" is asked for in frame 1 and arrives in frame 2, where the empty one follows at once. The
  // failing one throws in frame 3, so "not reached" is never added.
  Frames(3);
  // An asking routine without a routine gives an empty value at once; one that throws ends
  // the awaiting routine with it.
  EXPECT_EQ(r->seen, (std::vector<std::string>{"aa@1", "b@2", "[]"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("asked to fail"), std::string::npos);
  EXPECT_EQ(E().routineCount(), 0u);
}

TEST_F(RoutineTest, RoutinesStopWithTheirOwner) {
  Runner* r = MakeRunner();
  r->StartRoutine(r->Counter(0.1));
  // A wait of 0.1 s is six frames, so each such step is worth one tick.
  Frames(6);
  EXPECT_EQ(r->ticks, 1);
  r->SetEnabled(false);
  Frames(6);
  EXPECT_EQ(r->ticks, 2) << "disabling the component alone leaves its routines running";
  r->SetEnabled(true);
  r->gameObject()->SetActive(false);
  EXPECT_EQ(E().routineCount(), 0u) << "deactivation stops them";
  r->gameObject()->SetActive(true);
  // Twelve frames would give two more ticks if the routine had survived.
  Frames(12);
  EXPECT_EQ(r->ticks, 2) << "and they do not come back";
  r->StartRoutine(r->Counter(0.1));
  r->StartRoutine(r->Parent());
  // The counter and the parent make two; the child that the parent is waiting for is not counted
  // by itself.
  EXPECT_EQ(E().routineCount(), 2u);
  Destroy(r->gameObject());
  Frames(1);
  EXPECT_EQ(E().routineCount(), 0u) << "destruction stops them, nested ones included";
}

TEST_F(RoutineTest, StopOneRoutineAndRefuseOnInactiveObjects) {
  Runner* r = MakeRunner();
  RoutineId a = r->StartRoutine(r->Counter(0.1));
  r->StartRoutine(r->Counter(0.1));
  r->StopRoutine(a);
  Frames(6);
  EXPECT_EQ(r->ticks, 1) << "only the other one still counts";
  r->gameObject()->SetActive(false);
  // An id of 0 tells the caller that the routine was refused.
  EXPECT_EQ(r->StartRoutine(r->Counter(0.1)), 0u);
  EXPECT_EQ(E().routineCount(), 0u);
}

TEST_F(RoutineTest, AFailingRoutineEndsAloneAndIsLogged) {
  Runner* r = MakeRunner();
  r->StartRoutine(r->Failing());
  // Waits one frame at a time, so three ticks in three frames show that the failure beside it cost
  // this routine nothing.
  r->StartRoutine(r->Counter(1.0 / 60.0));
  Frames(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("routine broke"), std::string::npos);
  EXPECT_EQ(E().routineCount(), 1u);
  EXPECT_EQ(r->ticks, 3);
}

// A routine that stops itself, deactivates its own object or starts another routine from
// inside its body must not touch a destroyed frame.
class SelfStopper : public Component {
 public:
  int after = 0;
  Routine StopSelf() {
    co_await NextFrame{};
    gameObject()->SetActive(false);
    ++after;  // the body goes on to its next wait, then the frame is released
    co_await NextFrame{};
    ++after;
  }
  // Starts a second StopSelf while the engine is in the middle of resuming routines, which adds to
  // the set of routines being worked on.
  Routine Spawner() {
    co_await NextFrame{};
    StartRoutine(StopSelf());
    co_await NextFrame{};
  }
};

TEST_F(RoutineTest, StoppingFromInsideARoutineIsSafe) {
  auto* s = GameObject::Create("S")->AddComponent<SelfStopper>();
  s->StartRoutine(s->Spawner());
  s->StartRoutine(s->StopSelf());
  Frames(5);
  // One increment comes from the body running on after the deactivation. A second would mean that
  // a stopped routine had been resumed, either this one or the one started by Spawner.
  EXPECT_EQ(s->after, 1);
  EXPECT_EQ(E().routineCount(), 0u);
}

}  // namespace

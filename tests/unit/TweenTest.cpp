/*
 * Checks how tweens and sequences behave over time by stepping the engine and comparing what they
 * wrote with values worked out by hand. A tween reads its start through a getter, writes through a
 * setter or straight to a transform, and reports through callbacks. Expected numbers rest on a
 * frame being 1/60 s, so Frames(30) is half a second; two tests call Step with long frames
 * instead, to cross several items at once. Halfway values are compared with a tolerance, because
 * frame times add up in floating point, while end values are mostly compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Ease.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"

using namespace engine;

namespace {

// A float that tweens read and write; counts the writes.
struct Value {
  float v = 0;
  int writes = 0;
  // The getter and setter capture this, so a Value must stay in place and outlive the tweens that
  // use it. Copying or moving it would leave them working on the old object.
  std::function<float()> get() {
    return [this] { return v; };
  }
  std::function<void(float)> set() {
    return [this](float x) {
      v = x;
      ++writes;
    };
  }
};

// Distance between two angles in degrees, whatever their turns.
float AngleGap(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

class TweenTest : public pqtest::EngineTest {
 protected:
  // The base set-up has to run first, because the target object is created in the engine it
  // prepares.
  void SetUp() override {
    EngineTest::SetUp();
    obj = GameObject::Create("Target");
  }
  // Starts from whatever the value holds when the tween begins, not from a fixed 0. With linear
  // ease the expected value is start + (to − start) × time / duration, which keeps the numbers in
  // the tests easy to check.
  TweenPtr Linear(Value& value, float to, float duration) {
    return TweenFloat(obj, value.get(), value.set(), to, duration).SetEase(Ease::Linear);
  }
  float ScaleX() const { return obj->transform.localScale.x; }

  GameObject* obj = nullptr;
};

TEST(EaseTest, CurvesAtKnownPoints) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // Inputs are chosen so that the results can be worked out by hand. SmoothStep at 0.25 is 3 ×
  // 0.0625 − 2 × 0.015625 = 0.15625, and Default at 0.25 is 1 − 0.75² = 0.4375, the OutQuad curve.
  // The Back curves leave the range 0..1 on purpose, so results must not be clamped.
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},
      {Ease::Default, 0.5f, 0.75f},
      {Ease::Default, 0.25f, 0.4375f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.5f, 0.5f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.5f, 0.5f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::InOutBack, 0.5f, 0.5f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::OutBounce, 0.2f, 0.3025f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.9f, 0.988125f},
      {Ease::SmoothStep, 0.25f, 0.15625f},
      {Ease::SmoothStep, 0.5f, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << "ease " << static_cast<int>(c.ease) << " at " << c.t;

  // Every curve starts at exactly 0 and ends at exactly 1; times outside 0..1 are clamped.
  for (int e = static_cast<int>(Ease::Default); e <= static_cast<int>(Ease::SmoothStep); ++e) {
    // The cast relies on the enum running without gaps from Default to SmoothStep. A new ease
    // placed between them is covered here without further work; one placed after SmoothStep is
    // not.
    Ease ease = static_cast<Ease>(e);
    EXPECT_EQ(Evaluate(ease, 0), 0.0f) << e;
    EXPECT_EQ(Evaluate(ease, 1), 1.0f) << e;
    EXPECT_EQ(Evaluate(ease, -2), 0.0f) << e;
    EXPECT_EQ(Evaluate(ease, 3), 1.0f) << e;
  }
}

TEST_F(TweenTest, LinearTweenIsHalfWayAtHalfTimeAndExactAtTheEnd) {
  Value value;
  int completes = 0;
  std::shared_ptr<Tween> t = Linear(value, 10, 1).OnComplete([&] { ++completes; });
  Frames(30);
  EXPECT_NEAR(value.v, 5, 1e-4);
  EXPECT_NEAR(t->Elapsed(), 0.5, 1e-6);
  EXPECT_TRUE(t->IsPlaying());
  // 59 frames have now passed, so the value is near 9.83 and the tween must not have ended yet;
  // the next frame is the 60th and ends it.
  Frames(29);
  EXPECT_LT(value.v, 10);
  EXPECT_EQ(completes, 0);
  Frames(1);
  EXPECT_EQ(value.v, 10.0f);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t->IsActive());
  EXPECT_TRUE(t->IsComplete());
  // Remembers the write count, so that a finished tween which still calls its setter is noticed
  // even when it writes the same end value.
  int writes = value.writes;
  Frames(10);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(value.writes, writes);

  // The end value is set as given, not computed (1.1 + (3.3 − 1.1) × 1 is not 3.3 in floats).
  obj->transform.localScale = {1.1f, 1.1f, 1.1f};
  TweenScale(obj, 3.3f, 1).SetEase(Ease::Linear);
  Frames(60);
  EXPECT_EQ(ScaleX(), 3.3f);
  // Both finished tweens have left the manager, not merely stopped moving.
  EXPECT_EQ(E().tweens().activeCount(), 0u);
}

TEST_F(TweenTest, TweenMadeInACallbackFirstMovesInTheNextFrame) {
  Value first, second;
  std::shared_ptr<Tween> made;
  // The callback runs while the manager is updating its tweens, so this adds a tween in the middle
  // of an update. Were the new one stepped in that same frame, it would run one frame ahead of a
  // tween made elsewhere.
  Linear(first, 1, 0.5f).OnComplete([&] { made = Linear(second, 1, 1); });
  Frames(30);
  ASSERT_TRUE(made);
  EXPECT_EQ(second.writes, 0);
  Frames(1);
  EXPECT_NEAR(second.v, 1.0 / 60, 1e-5);
}

TEST_F(TweenTest, DelayedTweenReadsItsStartValueWhenTheDelayEnds) {
  Value value;
  // The delay takes the first 30 frames and the tween the 60 after them. Elapsed() leaves the
  // delay out and stays at 0 while it runs.
  std::shared_ptr<Tween> t = Linear(value, 10, 1).SetDelay(0.5f);
  Frames(15);
  EXPECT_EQ(value.writes, 0);
  EXPECT_EQ(t->Elapsed(), 0.0f);
  value.v = 4;  // changed during the delay: the tween must start from here
  Frames(15);
  EXPECT_NEAR(value.v, 4, 1e-4);
  // Half of the way from 4 to 10 is 7. Had the start been read when the tween was made, the value
  // here would be 5.
  Frames(30);
  EXPECT_NEAR(value.v, 7, 1e-4);
  Frames(30);
  EXPECT_EQ(value.v, 10.0f);
  EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, LoopsRestartOrGoBackAndForth) {
  struct Case {
    LoopType type;
    int loops;
    int frames;
    float expected;
    bool ended;
  };
  // 75 frames are 1.25 s, a quarter into the second pass: Restart gives 2.5, while Yoyo is on its
  // way back at 7.5. An even number of Yoyo passes ends at the start value, an odd one at the end
  // value. A count of −1 never ends: after 10.25 s the eleventh pass runs forward again, at 2.5.
  const Case cases[] = {
      {LoopType::Restart, 3, 30, 5, false},  {LoopType::Restart, 3, 75, 2.5f, false},
      {LoopType::Restart, 3, 180, 10, true}, {LoopType::Yoyo, 2, 30, 5, false},
      {LoopType::Yoyo, 2, 75, 7.5f, false},  {LoopType::Yoyo, 2, 120, 0, true},
      {LoopType::Yoyo, 3, 180, 10, true},    {LoopType::Yoyo, -1, 615, 2.5f, false},
  };
  for (const Case& c : cases) {
    Value value;
    int completes = 0;
    std::shared_ptr<Tween> t = Linear(value, 10, 1).SetLoops(c.loops, c.type).OnComplete([&] { ++completes; });
    Frames(c.frames);
    std::string what = std::to_string(c.loops) + " loops, " + std::to_string(c.frames) + " frames";
    if (c.ended)
      EXPECT_EQ(value.v, c.expected) << what;
    else
      EXPECT_NEAR(value.v, c.expected, 1e-3) << what;
    // For a tween on its own, OnComplete fires once after the last pass, not once per pass: three
    // loops still count 1.
    EXPECT_EQ(completes, c.ended ? 1 : 0) << what;
    EXPECT_EQ(t->IsActive(), !c.ended) << what;
    // The endless case and those stopped midway are still running here. They hold references to
    // value and completes, which end with this iteration, so they must be killed before the next
    // one steps the engine.
    t->Kill();
  }
}

TEST_F(TweenTest, FullTurnRotationSpinsAndLandsOnTheGivenAngle) {
  float highest = 0;
  // The angle is interpolated as a plain number and stored without wrapping, so 1845 means five
  // full turns plus 45 degrees. OnUpdate runs after the write, the last one included, which is why
  // highest can reach the end value exactly.
  std::shared_ptr<Tween> t = TweenRotate(obj, {0, 0, 1800 + 45}, 5, RotateMode::FastBeyond360).OnUpdate([&] {
    highest = std::max(highest, obj->transform.localEulerAngles.z);
  });
  Frames(150);  // half the time with the default ease (OutQuad): three quarters of the way
  EXPECT_NEAR(obj->transform.localEulerAngles.z, 0.75f * 1845, 0.05f);
  Frames(150);
  EXPECT_EQ(obj->transform.localEulerAngles.z, 1845.0f);
  EXPECT_EQ(highest, 1845.0f);
  EXPECT_FALSE(t->IsActive());

  // Backwards from a wound-up angle, as the wheel does on its next spin.
  obj->transform.localEulerAngles = {0, 0, 1845};
  TweenRotate(obj, {0, 0, -1395}, 2, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  // Half of the way from 1845 to −1395 is 1845 − 1620 = 225.
  Frames(60);
  EXPECT_NEAR(obj->transform.localEulerAngles.z, 225, 0.05f);
  Frames(60);
  EXPECT_EQ(obj->transform.localEulerAngles.z, -1395.0f);
}

TEST_F(TweenTest, FastRotationTakesTheShortWay) {
  struct Case {
    float from, to, middle;
  };
  // From 0 to 270 the short way is 90 degrees backwards, so the middle is −45, the same direction
  // as 315. A start of −690 points the same way as 30, so the way to 60 is only 30 degrees and its
  // middle is 45.
  const Case cases[] = {{350, 10, 0}, {10, 350, 0}, {0, 270, 315}, {-690, 60, 45}};
  for (const Case& c : cases) {
    obj->transform.localEulerAngles = {0, 0, c.from};
    float widest = 0;
    TweenRotate(obj, {0, 0, c.to}, 1).SetEase(Ease::Linear).OnUpdate([&] {
      widest = std::max(widest, AngleGap(obj->transform.localEulerAngles.z, c.from));
    });
    Frames(30);
    std::string what = std::to_string(c.from) + " to " + std::to_string(c.to);
    // Compared as a direction, because the stored angle may differ from the expected one by whole
    // turns: halfway from 350 to 10 may be held as 360 or as 0.
    EXPECT_LT(AngleGap(obj->transform.localEulerAngles.z, c.middle), 1e-3f) << what;
    Frames(30);
    EXPECT_EQ(obj->transform.localEulerAngles.z, c.to) << what;  // kept as given
    EXPECT_LE(widest, AngleGap(c.to, c.from) + 1e-3f) << what;   // never the long way round
  }
}

TEST_F(TweenTest, SequencePlacesItemsOnOneTimeline) {
  Value joined, inserted;
  int callbacks = 0, completes = 0;
  std::shared_ptr<Sequence> seq = MakeSequence(obj);
  // The timeline in seconds: first scale 0–0.5, second scale 0.5–1, the joined tween starts
  // together with the second scale and runs 0.5–0.75, the inserted one runs 1–1.5. The interval is
  // added behind the latest end, not behind the last appended tween, so it covers 1.5–2 and the
  // total is 2.
  seq->Append(TweenScale(obj, 2.0f, 0.5f).SetEase(Ease::Linear))
      .Append(TweenScale(obj, 1.0f, 0.5f).SetEase(Ease::Linear))
      .Join(Linear(joined, 10, 0.25f))
      .Insert(1.0f, Linear(inserted, 10, 0.5f))
      .InsertCallback(0.25f, [&] { ++callbacks; })
      .AppendInterval(0.5f);
  seq->OnComplete([&] { ++completes; });
  EXPECT_NEAR(seq->Duration(), 2.0, 1e-6);

  Frames(24);  // 0.4 s
  EXPECT_NEAR(ScaleX(), 1.8f, 1e-4);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(joined.writes, 0);
  // The second scale is 0.2 of its 0.5 s in: 2 − 0.4 = 1.6. The joined tween has done 0.2 of 0.25
  // s, so it stands at 8.
  Frames(18);  // 0.7 s: the second scale started from where the first one stopped
  EXPECT_NEAR(ScaleX(), 1.6f, 1e-4);
  EXPECT_NEAR(joined.v, 8, 1e-3);
  Frames(12);  // 0.9 s: the inserted tween has not started
  EXPECT_EQ(inserted.writes, 0);
  Frames(21);  // 1.25 s
  EXPECT_EQ(ScaleX(), 1.0f);
  EXPECT_NEAR(inserted.v, 5, 1e-3);
  Frames(21);  // 1.6 s: all tweens over, the interval still runs
  EXPECT_EQ(inserted.v, 10.0f);
  EXPECT_TRUE(seq->IsActive());
  EXPECT_EQ(completes, 0);
  Frames(24);  // 2.0 s
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(seq->IsActive());
}

TEST_F(TweenTest, SequenceLoopsReplayOrReverse) {
  struct Case {
    LoopType type;
    float at12, atEnd;  // scale 0.2 s into the second pass, and at the end
    int callbacks;      // per callback: it fires each time the timeline passes it going forward
  };
  // After 72 frames the second pass is 0.2 s old. Restart is then at 0.2 s of the timeline, scale
  // 1 + 0.4 = 1.4. Yoyo is at 0.8 s seen from the start, 0.3 s into the second scale, so 2 + 0.6 =
  // 2.6. On the way back callbacks stay silent, hence a count of 1.
  for (const Case& c : {Case{LoopType::Restart, 1.4f, 3.0f, 2}, Case{LoopType::Yoyo, 2.6f, 1.0f, 1}}) {
    // The scale tweens read their start from the object, so the result of the previous case has to
    // be undone first.
    obj->transform.localScale = Vec3::one();
    int middle = 0, last = 0;
    std::shared_ptr<Sequence> seq = MakeSequence(obj);
    seq->Append(TweenScale(obj, 2.0f, 0.5f).SetEase(Ease::Linear))
        .Append(TweenScale(obj, 3.0f, 0.5f).SetEase(Ease::Linear))
        .InsertCallback(0.25f, [&] { ++middle; })
        .AppendCallback([&] { ++last; });  // at the very end of a pass, between two frames
    seq->SetLoops(2, c.type);
    Frames(15);
    EXPECT_NEAR(ScaleX(), 1.5f, 1e-4);
    Frames(57);
    EXPECT_NEAR(ScaleX(), c.at12, 1e-4);
    Frames(48);
    EXPECT_EQ(ScaleX(), c.atEnd);
    EXPECT_EQ(middle, c.callbacks);
    EXPECT_EQ(last, c.callbacks);
    EXPECT_FALSE(seq->IsActive());
  }
}

TEST_F(TweenTest, LongFrameAcrossPassesShowsWhatSmallFramesWould) {
  Value value;
  int callbacks = 0;
  std::shared_ptr<Sequence> seq = MakeSequence(obj);
  // Both tweens write the same value, so the order of writing within a frame shows in the result.
  // At 0.2 s the first would give 2 and the later one, halfway through 0.1–0.3 s, gives 150.
  seq->Append(Linear(value, 10, 1))
      .Insert(0.1f, TweenFloat(obj, 100, 200, 0.2f, value.set()).SetEase(Ease::Linear))  // shown over the first
      .InsertCallback(0.9f, [&] { ++callbacks; });
  seq->SetLoops(2);
  // The first step stops at 0.6 s. The second crosses the callback at 0.9 s and the end of the
  // pass at 1 s, then goes on to 0.2 s of the next pass, which is before the callback's time.
  E().Step(0.6);
  E().Step(0.6);  // 0.2 s into the second pass: the later item is on top, as it was in the first
  EXPECT_NEAR(value.v, 150, 1e-3);
  EXPECT_EQ(callbacks, 1);  // the end of the first pass was played out
}

TEST_F(TweenTest, OneLongFramePlaysEveryItemInOrder) {
  std::vector<int> order;
  auto step = [&](int n) {
    // n is captured by value because the parameter is gone when the callback runs. Each relative
    // step adds 1 to the scale it finds, so four steps from 1 give 5 only if they run one after
    // another.
    return TweenScale(obj, 1.0f, 0.1f).SetRelative().OnComplete([&order, n] { order.push_back(n); });
  };
  std::shared_ptr<Sequence> inner = MakeSequence(obj);
  inner->Append(step(2)).Append(step(3));
  std::shared_ptr<Sequence> outer = MakeSequence(obj);
  // Inserted latest first: the timeline, not the order of insertion, decides.
  outer->Insert(0.3f, step(4)).Insert(0.1f, inner).Insert(0, step(1));
  EXPECT_NEAR(outer->Duration(), 0.4, 1e-6);
  E().Step(1.0);
  // Each relative step read what the one before it left.
  EXPECT_EQ(ScaleX(), 5.0f);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(outer->IsActive());
  EXPECT_FALSE(inner->IsActive());
}

TEST_F(TweenTest, KillByIdStopsThoseTweensWithoutCompleting) {
  Value a, b, other, completed;
  int completes = 0, kills = 0;
  Linear(a, 10, 1).SetId("fade").OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  Linear(b, 10, 1).SetId("fade").OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  Linear(other, 10, 1).SetId("other");
  Frames(30);
  // The result is the number of tweens stopped. OnKill fires for both, OnComplete for neither, and
  // the second call below finds nothing because dead tweens no longer count.
  EXPECT_EQ(E().tweens().KillById("fade"), 2);
  float stoppedAt = a.v;
  Frames(60);
  EXPECT_EQ(a.v, stoppedAt);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 2);
  EXPECT_EQ(other.v, 10.0f);
  EXPECT_EQ(E().tweens().KillById("fade"), 0);

  // Asking for completion sets the end value and fires OnComplete.
  Linear(completed, 10, 1).SetId("finish").OnComplete([&] { ++completes; });
  Frames(1);
  EXPECT_EQ(E().tweens().KillById("finish", true), 1);
  EXPECT_EQ(completed.v, 10.0f);
  EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, TweensDieSilentlyWithTheirOwner) {
  GameObject* child = GameObject::Create("Child", obj);
  GameObject* other = GameObject::Create("Other");
  int callbacks = 0;
  auto count = [&] { ++callbacks; };
  std::shared_ptr<Tween> own = TweenScale(obj, 2.0f, 1).OnComplete(count).OnKill(count);
  std::shared_ptr<Tween> ofChild = TweenLocalMove(child, {5, 0, 0}, 1).OnComplete(count).OnKill(count);
  Value nestedValue;
  std::shared_ptr<Tween> nested = TweenFloat(other, nestedValue.get(), nestedValue.set(), 10, 1);
  nested->OnComplete(count).OnKill(count);
  // The nested tween belongs to the other object, which lives on, but its sequence belongs to obj.
  // It has to stop with the sequence all the same.
  std::shared_ptr<Sequence> seq = MakeSequence(obj);
  seq->Append(nested);
  std::shared_ptr<Tween> survivor = TweenScale(other, 3.0f, 1);
  Frames(10);
  Destroy(obj);
  EXPECT_TRUE(own->IsActive());  // the object lives until the end of the frame
  Frames(1);
  EXPECT_FALSE(own->IsActive());
  EXPECT_FALSE(ofChild->IsActive());
  EXPECT_FALSE(seq->IsActive());
  EXPECT_FALSE(nested->IsActive());
  int writes = nestedValue.writes;
  Frames(60);
  // Neither OnComplete nor OnKill fires when the owner is destroyed, so callbacks need not guard
  // against a destroyed owner in that case.
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(nestedValue.writes, writes);
  EXPECT_FALSE(survivor->IsActive());
  EXPECT_EQ(other->transform.localScale.x, 3.0f);
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensOnly) {
  Value scaled, unscaled;
  Linear(scaled, 10, 1);
  // SetUpdate(true) makes the tween run on unscaled time, so it gets its full 60 frames while the
  // other one gets only the 30 after the scale returns to 1.
  Linear(unscaled, 10, 1).SetUpdate(true);
  E().SetTimeScale(0);
  Frames(30);
  EXPECT_EQ(scaled.v, 0.0f);
  EXPECT_NEAR(unscaled.v, 5, 1e-4);
  E().SetTimeScale(1);
  Frames(30);
  EXPECT_NEAR(scaled.v, 5, 1e-4);
  EXPECT_EQ(unscaled.v, 10.0f);
}

TEST_F(TweenTest, ThrowingCallbacksAreLoggedAndOthersGoOn) {
  Value broken, noisy, fine;
  int updates = 0;
  // A throwing setter ends its tween, since it could no longer show anything, whereas a throwing
  // OnUpdate costs only the callback.
  std::shared_ptr<Tween> failing = TweenFloat(
      obj, broken.get(), [](float) { throw std::runtime_error("setter broke"); }, 1, 1);
  std::shared_ptr<Tween> loud = Linear(noisy, 10, 1).OnUpdate([&] {
    ++updates;
    throw std::runtime_error("update broke");
  });
  Linear(fine, 10, 1);
  Frames(60);
  // An assertion that stops the test, because the lines below index into the list. The order of
  // the messages follows the order in which the tweens were made.
  ASSERT_EQ(errors.size(), 2u);  // each failure is reported once, not every frame
  EXPECT_NE(errors[0].find("setter broke"), std::string::npos);
  EXPECT_NE(errors[1].find("update broke"), std::string::npos);
  EXPECT_FALSE(failing->IsActive());
  EXPECT_EQ(updates, 1);  // a throwing OnUpdate is dropped; its tween plays on
  EXPECT_EQ(noisy.v, 10.0f);
  EXPECT_EQ(fine.v, 10.0f);
}

TEST_F(TweenTest, CallbacksMayKillAndCompleteTweens) {
  Value a, b, self, early, instant;
  int bCompletes = 0, selfCompletes = 0, earlyCompletes = 0, instantCompletes = 0;
  std::shared_ptr<Tween> tb = Linear(b, 10, 1).OnComplete([&] { ++bCompletes; });
  Linear(a, 10, 0.5f).OnComplete([&] { tb->Kill(); });
  std::shared_ptr<Tween> ts = Linear(self, 10, 1);
  // ts is captured by reference. A copied shared pointer would make the tween own itself through
  // its own callback.
  ts->OnUpdate([&] {
    if (self.v > 5) ts->Kill();
  });
  ts->OnComplete([&] { ++selfCompletes; });
  std::shared_ptr<Tween> te = Linear(early, 10, 1);
  te->OnUpdate([&] {
    if (early.v > 2) te->Complete();
  });
  te->OnComplete([&] { ++earlyCompletes; });
  Linear(instant, 7, 0).OnComplete([&] { ++instantCompletes; });

  Frames(1);  // a zero duration completes on its first update
  EXPECT_EQ(instant.v, 7.0f);
  EXPECT_EQ(instantCompletes, 1);
  Frames(89);
  EXPECT_FALSE(tb->IsActive());
  // One frame moves b by about 0.17, so the tolerance accepts the kill landing before or after b's
  // own step in that frame.
  EXPECT_NEAR(b.v, 5, 0.2f);
  EXPECT_EQ(bCompletes, 0);
  EXPECT_FALSE(ts->IsActive());
  EXPECT_GT(self.v, 5);
  EXPECT_LT(self.v, 5.5f);
  EXPECT_EQ(selfCompletes, 0);
  // Complete() called from the tween's own OnUpdate jumps from just above 2 to the end value, and
  // OnComplete still fires only once.
  EXPECT_EQ(early.v, 10.0f);
  EXPECT_EQ(earlyCompletes, 1);

  // A callback may set another callback of its tween and still fire again (once per pass).
  Value looped;
  int passes = 0, kills = 0;
  std::shared_ptr<Tween> inner = Linear(looped, 1, 0.25f);
  inner->OnComplete([&] {
    ++passes;
    // Runs once per pass, so OnKill is set twice, yet kills ends at 1: setting a callback replaces
    // the earlier one.
    inner->OnKill([&] { ++kills; });
  });
  std::shared_ptr<Sequence> seq = MakeSequence(obj);
  seq->Append(inner).SetLoops(2);
  Frames(30);
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(seq->IsActive());
  EXPECT_EQ(kills, 1);  // the sequence's end ends its tweens too
  EXPECT_TRUE(errors.empty());
}

TEST_F(TweenTest, TextIsTypedByWholeCodePoints) {
  std::vector<std::string> seen;
  // Four code points in seven bytes, so cutting by bytes would split a character. The literal is
  // broken before the b because a hex escape takes in all hex digits that follow. Only five
  // strings are seen in 61 frames: the setter is called when the visible text changes, not once
  // per frame.
  TweenText(obj,
            "a\xC3\xB1\xE6\x97\xA5"
            "b",
            1, [&](const std::string& s) { seen.push_back(s); })
      .SetEase(Ease::Linear);
  Frames(61);
  EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "a\xC3\xB1", "a\xC3\xB1\xE6\x97\xA5",
                                            "a\xC3\xB1\xE6\x97\xA5"
                                            "b"}));
}

TEST_F(TweenTest, ControlsAndRefusals) {
  // Complete before the first step: the tween starts and ends at once.
  int completes = 0;
  std::shared_ptr<Tween> done = TweenScale(obj, 3.0f, 1).OnComplete([&] { ++completes; });
  // No frame has run yet, so Complete() itself has to read the start, write the end and fire the
  // callback.
  done->Complete();
  EXPECT_EQ(ScaleX(), 3.0f);
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(done->IsComplete());

  // Pause holds the value; Play goes on from there.
  Value paused;
  std::shared_ptr<Tween> p = Linear(paused, 10, 1);
  Frames(30);
  p->Pause();
  EXPECT_FALSE(p->IsPlaying());
  Frames(30);
  EXPECT_NEAR(paused.v, 5, 1e-4);
  p->Play();
  Frames(30);
  EXPECT_EQ(paused.v, 10.0f);

  // No owner: nothing happens, nothing breaks.
  std::shared_ptr<Tween> orphan = TweenScale(nullptr, 2.0f, 1).SetEase(Ease::OutBack);
  EXPECT_FALSE(orphan->IsActive());

  // A tween that already plays on its own is not taken into a sequence.
  Value alone;
  std::shared_ptr<Tween> started = Linear(alone, 1, 1);
  Frames(1);
  std::shared_ptr<Sequence> seq = MakeSequence(obj);
  // The refused tween adds nothing to the sequence, whose duration stays 0, and it goes on alone:
  // 1 + 59 frames bring it to its end.
  seq->Append(started);
  EXPECT_EQ(seq->Duration(), 0.0f);
  Frames(59);
  EXPECT_EQ(alone.v, 1.0f);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

/*
 * Moves values from a start to an end over time: fields of an object's transform, or anything
 * reached through a setter. The factories at the end hand each new tween to the current
 * TweenManager, which later calls Step on it. Step goes through GotoTime, which turns elapsed
 * seconds into a pass number and a progress, and Show, which gives both to the Apply of the
 * concrete class. Begin must run before the first Apply, since it prepares what Apply reads.
 * Finish, Fail and Die end a tween, and flags keep that from happening twice when a callback calls
 * back into it.
 */
#include "engine/Tween.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Sequence.h"
#include "engine/TweenManager.h"

namespace engine {
namespace {
// Frame times are sums of doubles: an end reached within this much counts as reached.
constexpr double kEps = 1e-7;

double NonNegative(float v) { return v > 0 ? v : 0; }  // NaN and negatives give 0
}  // namespace

// ---------------------------------------------------------------- set-up

Tween::Tween(GameObject* owner, float duration)
    : duration_(NonNegative(duration)), ownerPtr_(owner), owner_(MakeHandle(owner)) {}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  // Fixed once the tween has begun: GotoTime subtracts the delay from the elapsed time, so a
  // change would make a running tween jump.
  if (!begun_) delay_ = NonNegative(seconds);
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  // Zero is never stored: a positive count has a last pass, loops_ - 1, and a negative one has
  // none.
  loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
  loopType_ = type;
  return *this;
}

Tween& Tween::SetId(std::string id) {
  id_ = std::move(id);
  return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
  unscaled_ = unscaledTime;
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  if (!begun_) relative_ = relative;
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
  onUpdate_.fn = std::move(fn);
  // Goes up even when fn is empty: Call compares it to see that a running callback replaced or
  // cleared itself.
  ++onUpdate_.version;
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
  onComplete_.fn = std::move(fn);
  ++onComplete_.version;
  return *this;
}

Tween& Tween::OnKill(std::function<void()> fn) {
  onKill_.fn = std::move(fn);
  ++onKill_.version;
  return *this;
}

// ---------------------------------------------------------------- queries

bool Tween::IsPlaying() const {
  if (dead_ || paused_) return false;
  return parent_ ? parent_->IsPlaying() : true;
}

float Tween::Elapsed() const {
  double played = elapsed_ - delay_;
  if (played < 0) return 0;
  if (loops_ > 0) played = std::min(played, duration_ * loops_);
  return static_cast<float>(played);
}

float Tween::Duration(bool includeLoops) const {
  if (!includeLoops) return static_cast<float>(duration_);
  // An endless tween of no length gives 0, as GotoTime ends it as soon as it starts.
  if (loops_ < 0) return duration_ > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  return static_cast<float>(duration_ * loops_);
}

GameObject* Tween::owner() const { return owner_.get(); }

std::string Tween::Label() const {
  std::string s = "a tween";
  if (!id_.empty()) s += " '" + id_ + "'";
  if (GameObject* o = owner_.get()) s += " of '" + o->name + "'";
  return s;
}

// ---------------------------------------------------------------- control

void Tween::Kill(bool complete) {
  if (dead_) return;
  // Inside a sequence, complete is ignored and the tween just dies, with OnKill but no OnComplete.
  if (complete && !parent_) {
    Complete();
    return;
  }
  Die(true);
}

void Tween::Complete() {
  if (dead_ || complete_ || parent_) return;
  // Step is still on the stack below this call, so only a flag is set; Step calls Finish once
  // GotoTime has returned.
  if (inStep_) {
    completeRequested_ = true;
    return;
  }
  stepped_ = true;
  Finish(false);
}

void Tween::Pause() {
  if (!parent_) paused_ = true;
}

void Tween::Play() {
  if (!parent_) paused_ = false;
}

// ---------------------------------------------------------------- playing

bool Tween::GotoTime(double time) {
  stepped_ = true;
  elapsed_ = time;
  double played = time - delay_;
  if (!begun_) {
    // Still in the delay. Once it is over, the extra time counts: delay 0.1 and time 0.116 give
    // 0.016 seconds played.
    if (played < -kEps) return false;
    begun_ = true;
    Begin();
    if (dead_) return false;
  }
  int64_t loop = 0;
  double t = 1;
  bool end = false;
  if (duration_ <= 0) {
    end = true;  // whatever its loops, a tween without length is over at once
    loop = loops_ > 0 ? loops_ - 1 : 0;
  } else if (loops_ > 0 && played >= duration_ * loops_ - kEps) {
    end = true;
    loop = loops_ - 1;
  } else {
    if (played < 0) played = 0;
    // With duration 0.5, 3 loops and 1.2 seconds played: 2.4 passes, so loop is 2 and t is (1.2 -
    // 1.0) / 0.5 = 0.4.
    double passes = std::floor(played / duration_);
    if (loops_ > 0) passes = std::min(passes, static_cast<double>(loops_ - 1));
    // Converting a double beyond the int64_t range is undefined, so the count of an endless tween
    // is capped below it.
    passes = std::min(passes, 4.0e18);
    loop = static_cast<int64_t>(passes);
    t = std::clamp((played - passes * duration_) / duration_, 0.0, 1.0);
  }
  Show(loop, t);
  return end && !dead_;
}

void Tween::ShowEnd() {
  stepped_ = true;
  if (!begun_) {
    begun_ = true;
    Begin();
    if (dead_) return;
  }
  // As if played to the end: delay 0.5, duration 2 and 3 loops give 6.5. An endless tween ends
  // after a single pass.
  elapsed_ = delay_ + duration_ * (loops_ > 0 ? loops_ : 1);
  Show(loops_ > 0 ? loops_ - 1 : 0, 1.0);
}

void Tween::Show(int64_t loop, double t) {
  // Odd passes of a yoyo run backward: t 0.3 becomes 0.7, and a yoyo with 2 loops ends on its
  // start value.
  if (loopType_ == LoopType::Yoyo && (loop & 1)) t = 1 - t;
  Apply(t, loop);
  if (!dead_ && onUpdate_.fn) Call(onUpdate_, "OnUpdate");
}

void Tween::Step(double dt) {
  if (!owner_.alive()) {  // the engine kills tweens of deleted objects; this only guards
    Die(false);
    return;
  }
  // Held while Begin, Apply and OnUpdate run, so that Complete called from them waits. Each way
  // out must clear it, or later Complete calls would only set their flag.
  inStep_ = true;
  bool end = false;
  try {
    // Call catches what OnUpdate throws; a throwing getter or setter lands in the handlers here
    // and ends the tween without OnComplete.
    end = GotoTime(elapsed_ + dt);
  } catch (const std::exception& e) {
    inStep_ = false;
    Fail(e.what());
    return;
  } catch (...) {
    inStep_ = false;
    Fail("unknown error");
    return;
  }
  inStep_ = false;
  if (dead_) return;
  if (end || completeRequested_) Finish(end);
}

void Tween::Finish(bool atEnd) {
  completeRequested_ = false;
  if (!atEnd) {
    try {
      ShowEnd();
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    } catch (...) {
      Fail("unknown error");
      return;
    }
    if (dead_) return;
  }
  // Set before the callback, so that Complete called from OnComplete returns at once. If the
  // callback kills the tween, Die below does nothing and OnKill fires just once.
  complete_ = true;
  if (onComplete_.fn) Call(onComplete_, "OnComplete");
  Die(true);
}

void Tween::Fail(const char* what) {
  Log::Error(Label() + " failed and was stopped: " + what);
  Die(true);
}

void Tween::Die(bool notify) {
  if (dead_) return;
  // Set before anything else, so that a Kill from OnKill returns at once.
  dead_ = true;
  // The owner may be gone: its pointer is only looked up in the manager's owner counts, not
  // followed. The tween itself stays in the manager's list until Compact lets it go.
  if (manager_) manager_->Forget(ownerPtr_);
  DieChildren(notify);
  if (notify && onKill_.fn) Call(onKill_, "OnKill");
}

// Runs a callback so that it may replace or clear itself, or kill its tween, while it runs.
// A throwing callback is logged; a throwing OnUpdate is dropped so that it does not fail
// again every frame.
void Tween::Call(Slot& slot, const char* what) {
  // Moved out first: if the callback sets a new one, that assignment does not destroy the function
  // being run. The empty slot also keeps it from being entered again meanwhile.
  std::function<void()> fn = std::move(slot.fn);
  slot.fn = nullptr;
  const uint32_t version = slot.version;
  bool keep = true;
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string(what) + " of " + Label() + " failed: " + e.what());
    keep = &slot != &onUpdate_;
  } catch (...) {
    Log::Error(std::string(what) + " of " + Label() + " failed");
    keep = &slot != &onUpdate_;
  }
  if (keep && slot.version == version) slot.fn = std::move(fn);
}

void Tween::Release() {
  onUpdate_.fn = nullptr;
  onComplete_.fn = nullptr;
  onKill_.fn = nullptr;
  parent_ = nullptr;
}

// ---------------------------------------------------------------- kinds of tween

namespace {

Vec2 Plus(Vec2 a, Vec2 b) { return a + b; }
Vec3 Plus(Vec3 a, Vec3 b) { return a + b; }
float Plus(float a, float b) { return a + b; }
Color Plus(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
// Declared in this unnamed namespace, it hides the engine's own Lerp overloads. So the calls for
// single channels are qualified, and the using line below brings the others back for the classes
// that follow.
Color Lerp(Color a, Color b, float t) {
  return {engine::Lerp(a.r, b.r, t), engine::Lerp(a.g, b.g, t), engine::Lerp(a.b, b.b, t), engine::Lerp(a.a, b.a, t)};
}
using engine::Lerp;

// Does nothing over its duration: the timer of a delayed call.
class IdleTween final : public Tween {
 public:
  IdleTween(GameObject* owner, float duration) : Tween(owner, duration) {}

 protected:
  void Apply(double, int64_t) override {}
};

enum class Channel { Scale, Position, LocalPosition, Rotation };

// Scale, moves and rotation write the transform directly (no function call per frame).
class TransformTween final : public Tween {
 public:
  TransformTween(GameObject* target, Channel channel, Vec3 to, float duration, RotateMode mode)
      : Tween(target, duration), channel_(channel), mode_(mode), to_(to) {}

 protected:
  void Begin() override {
    origin_ = Read();
    end_ = relative() ? origin_ + to_ : to_;
    from_ = origin_;
    // A relative turn is left alone, since its offset is the wanted way: 450 stays more than one
    // full turn.
    if (channel_ == Channel::Rotation && mode_ == RotateMode::Fast && !relative()) {
      // Start from the turn of the start angle nearest to the end angle, so that the way
      // is the short one and the end angle itself is kept exactly.
      auto near = [](float from, float to) { return to - std::remainder(to - from, 360.0f); };
      // From 350 to 10: the difference -340 leaves remainder 20, so from_ is -10 and the way is 20
      // degrees up.
      from_ = {near(origin_.x, end_.x), near(origin_.y, end_.y), near(origin_.z, end_.z)};
    }
  }

  // The ends are written as stored, without easing or rounding. At t 0 that is origin_, the angle
  // as it was read, not the shifted from_.
  void Apply(double t, int64_t) override { Write(t >= 1 ? end_ : t <= 0 ? origin_ : Lerp(from_, end_, Eased(t))); }

 private:
  Vec3 Read() const {
    Transform& tr = target()->transform;
    switch (channel_) {
      case Channel::Scale:
        return tr.localScale;
      case Channel::Position:
        return tr.position();
      case Channel::LocalPosition:
        return tr.localPosition;
      case Channel::Rotation:
        return tr.localEulerAngles;
    }
    return {};
  }
  void Write(Vec3 v) {
    Transform& tr = target()->transform;
    switch (channel_) {
      case Channel::Scale:
        tr.localScale = v;
        break;
      case Channel::Position:
        tr.SetPosition(v);
        break;
      case Channel::LocalPosition:
        tr.localPosition = v;
        break;
      case Channel::Rotation:
        tr.localEulerAngles = v;
        break;
    }
  }

  Channel channel_;
  RotateMode mode_;
  Vec3 to_, origin_, from_, end_;
};

// Any value of type V through a getter and a setter (or a fixed start value).
template <class V>
class ValueTween final : public Tween {
 public:
  ValueTween(GameObject* owner, std::function<V()> get, std::function<void(V)> set, V to, float duration)
      : Tween(owner, duration), get_(std::move(get)), set_(std::move(set)), to_(to) {}
  ValueTween(GameObject* owner, V from, V to, float duration, std::function<void(V)> set)
      : Tween(owner, duration), set_(std::move(set)), from_(from), to_(to), fixedFrom_(true) {}

 protected:
  // A fixed start needs no getter. Otherwise a missing getter or setter makes the manager refuse
  // the tween, so Begin and Apply can call both unchecked.
  bool Valid() const override { return set_ && (fixedFrom_ || get_); }
  void Begin() override {
    if (!fixedFrom_) from_ = get_();
    end_ = relative() ? Plus(from_, to_) : to_;
  }
  void Apply(double t, int64_t) override { set_(t >= 1 ? end_ : t <= 0 ? from_ : Lerp(from_, end_, Eased(t))); }
  void Release() override {
    Tween::Release();
    get_ = nullptr;
    set_ = nullptr;
  }

 private:
  std::function<V()> get_;
  std::function<void(V)> set_;
  V from_{}, to_{}, end_{};
  bool fixedFrom_ = false;
};

class TextTween final : public Tween {
 public:
  TextTween(GameObject* owner, std::string text, float duration, std::function<void(const std::string&)> set)
      : Tween(owner, duration), text_(std::move(text)), set_(std::move(set)) {}

 protected:
  bool Valid() const override { return static_cast<bool>(set_); }
  void Begin() override {
    // Byte lengths of the prefixes: the empty one, one more code point each, the whole text.
    ends_.assign(1, 0);
    // Bytes of the form 10xxxxxx continue a code point, so a cut goes before any other byte: one
    // plain letter and one two-byte letter give 0, 1, 3.
    for (size_t i = 1; i < text_.size(); ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ends_.push_back(i);
    if (!text_.empty()) ends_.push_back(text_.size());
    shown_.reserve(text_.size());
  }
  void Apply(double t, int64_t) override {
    size_t points = ends_.size() - 1;
    // With 10 code points and an eased progress of 0.37 this shows 3. The min below holds back an
    // ease that goes past 1.
    size_t count = t >= 1 ? points : static_cast<size_t>(std::floor(Eased(t) * static_cast<double>(points)));
    count = std::min(count, points);
    if (count == count_) return;
    count_ = count;
    shown_.assign(text_, 0, ends_[count]);
    set_(shown_);
  }
  void Release() override {
    Tween::Release();
    set_ = nullptr;
  }

 private:
  std::string text_;
  std::function<void(const std::string&)> set_;
  std::vector<size_t> ends_;
  std::string shown_;
  // No count can equal this, so the first Apply calls the setter even for an empty prefix.
  size_t count_ = static_cast<size_t>(-1);
};

TweenPtr Register(std::shared_ptr<Tween> tween) {
  // Add puts the tween in a waiting list, so the caller can still chain set-up calls before its
  // first step. A refused tween comes back marked dead, not null.
  Engine::current().tweens().Add(tween);
  return TweenPtr(std::move(tween));
}

TweenPtr Move(GameObject* target, Channel channel, Vec3 to, float duration, RotateMode mode = RotateMode::Fast) {
  return Register(std::make_shared<TransformTween>(target, channel, to, duration, mode));
}

}  // namespace

// ---------------------------------------------------------------- factories

TweenPtr TweenScale(GameObject* target, Vec3 to, float duration) { return Move(target, Channel::Scale, to, duration); }
TweenPtr TweenScale(GameObject* target, float uniform, float duration) {
  return Move(target, Channel::Scale, {uniform, uniform, uniform}, duration);
}
TweenPtr TweenMove(GameObject* target, Vec3 toWorld, float duration) {
  return Move(target, Channel::Position, toWorld, duration);
}
TweenPtr TweenLocalMove(GameObject* target, Vec3 toLocal, float duration) {
  return Move(target, Channel::LocalPosition, toLocal, duration);
}
TweenPtr TweenRotate(GameObject* target, Vec3 toEuler, float duration, RotateMode mode) {
  return Move(target, Channel::Rotation, toEuler, duration, mode);
}

TweenPtr TweenFloat(GameObject* owner, std::function<float()> get, std::function<void(float)> set, float to,
                    float duration) {
  return Register(std::make_shared<ValueTween<float>>(owner, std::move(get), std::move(set), to, duration));
}
TweenPtr TweenVec2(GameObject* owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                   float duration) {
  return Register(std::make_shared<ValueTween<Vec2>>(owner, std::move(get), std::move(set), to, duration));
}
TweenPtr TweenVec3(GameObject* owner, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                   float duration) {
  return Register(std::make_shared<ValueTween<Vec3>>(owner, std::move(get), std::move(set), to, duration));
}
TweenPtr TweenColor(GameObject* owner, std::function<Color()> get, std::function<void(Color)> set, Color to,
                    float duration) {
  return Register(std::make_shared<ValueTween<Color>>(owner, std::move(get), std::move(set), to, duration));
}

// Relative works here as well: from 10 with to 5 then ends at 15.
TweenPtr TweenFloat(GameObject* owner, float from, float to, float duration, std::function<void(float)> set) {
  return Register(std::make_shared<ValueTween<float>>(owner, from, to, duration, std::move(set)));
}
TweenPtr TweenVec2(GameObject* owner, Vec2 from, Vec2 to, float duration, std::function<void(Vec2)> set) {
  return Register(std::make_shared<ValueTween<Vec2>>(owner, from, to, duration, std::move(set)));
}
TweenPtr TweenVec3(GameObject* owner, Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> set) {
  return Register(std::make_shared<ValueTween<Vec3>>(owner, from, to, duration, std::move(set)));
}
TweenPtr TweenColor(GameObject* owner, Color from, Color to, float duration, std::function<void(Color)> set) {
  return Register(std::make_shared<ValueTween<Color>>(owner, from, to, duration, std::move(set)));
}

TweenPtr TweenText(GameObject* owner, std::string text, float duration, std::function<void(const std::string&)> set) {
  return Register(std::make_shared<TextTween>(owner, std::move(text), duration, std::move(set)));
}

TweenPtr DelayedCall(GameObject* owner, float seconds, std::function<void()> fn) {
  // The wait is the duration, not a delay, so 0 or less fires on the first step.
  TweenPtr t = Register(std::make_shared<IdleTween>(owner, seconds));
  t->OnComplete(std::move(fn));
  return t;
}

}  // namespace engine

// Tweens: values that change over time toward a target (scale, position, rotation, any
// float / Vec2 / Vec3 / Color through a getter and setter, typed text), driven by the
// TweenManager at step 6 of every frame.
//
// Lifetime: the manager owns every tween; the factories below hand out a shared pointer
// that stays valid after the tween ends (IsActive() is false then). Every tween has an owner
// object (the one it animates, or the one that started it) and dies with it, silently: no
// OnComplete and no OnKill when the owner is deleted. A setter that touches a component
// other than the owner's own should capture a Handle to it if that component may be
// destroyed on its own.
//
// Timing: a tween made during a frame first advances in the next frame's tween step, by that
// frame's game time (unscaled time with SetUpdate(true)). Its start values are read when it
// actually starts, after its delay. On its last frame the end value is set exactly and
// OnComplete fires once; a duration of 0 completes on the first update. Tweens keep running
// while their owner is inactive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Ease.h"
#include "engine/Handle.h"
#include "engine/Math.h"

namespace engine {

class GameObject;
class Sequence;
class TweenManager;

enum class LoopType {
  Restart,  // every pass runs from the start values to the end values
  Yoyo,     // passes alternate forward and backward
};

enum class RotateMode {
  Fast,           // the shortest way round on each axis (at most 180 degrees)
  FastBeyond360,  // the whole numeric difference: 0 to 1845 spins five turns and stops at 45
};

class Tween {
 public:
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // --- set-up; chainable. Set before the tween first advances (and before adding it to a
  // sequence, which reads its delay, duration and loops when it is added).
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);  // ignored once the tween has started
  // loops: passes to play; -1 (any negative) repeats for ever, 0 counts as 1.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetId(std::string id);
  // true: advance by real time, unaffected by the time scale.
  Tween& SetUpdate(bool unscaledTime);
  // true: the target is an offset from the start value instead of an absolute value.
  Tween& SetRelative(bool relative = true);
  Tween& OnUpdate(std::function<void()> fn);    // after every step, once the value is set
  Tween& OnComplete(std::function<void()> fn);  // once, when the last pass ends
  Tween& OnKill(std::function<void()> fn);      // once, when the tween ends (after OnComplete)

  // --- control. A tween inside a sequence is driven by the sequence: Complete, Pause and
  // Play do nothing on it, and Kill only stops it from being shown further.
  // Kill(false): stop where it is. Kill(true): same as Complete().
  void Kill(bool complete = false);
  // Jumps to the end values (starting first if it has not started), fires OnComplete and
  // ends. Called from the tween's own callbacks, it takes effect when the step is over.
  void Complete();
  void Pause();
  void Play();

  bool IsActive() const { return !dead_; }
  bool IsPlaying() const;
  bool IsComplete() const { return complete_ && !parent_; }
  // Seconds played since the tween started (after its delay), over all passes.
  float Elapsed() const;
  // Seconds of one pass (a sequence: the end of its last item); with includeLoops, of all
  // passes (infinity when it loops for ever). The delay is never included.
  float Duration(bool includeLoops = false) const;
  float Delay() const { return static_cast<float>(delay_); }
  int Loops() const { return loops_; }
  const std::string& id() const { return id_; }
  // The owner, or nullptr once it has been deleted.
  GameObject* owner() const;

 protected:
  Tween(GameObject* owner, float duration);

  // Reads the start values; called once, when the tween starts after its delay.
  virtual void Begin() {}
  // Shows progress t (0..1 through one pass, already reversed on a yoyo's way back) of
  // pass number `loop`.
  virtual void Apply(double t, int64_t loop) = 0;
  // False when the tween cannot work (a missing setter); the manager then refuses it.
  virtual bool Valid() const { return true; }
  // Drops every function held, so that captured objects are released when a tween ends.
  virtual void Release();
  virtual void DieChildren(bool notify) {}

  float Eased(double t) const { return Evaluate(ease_, static_cast<float>(t)); }
  GameObject* target() const { return ownerPtr_; }
  bool relative() const { return relative_; }

  double duration_ = 0;
  Ease ease_ = Ease::Default;

 private:
  friend class TweenManager;
  friend class Sequence;

  // Moves to `time` seconds since the first advance (delay included) and shows it.
  // Returns true when that is at or past the end of the last pass.
  bool GotoTime(double time);
  void ShowEnd();
  void Show(int64_t loop, double t);
  void Step(double dt);  // one frame of a top-level tween
  void Finish(bool atEnd);
  void Fail(const char* what);
  void Die(bool notify);
  // A callback and a count of how often it was set, so that a callback may replace itself.
  struct Slot {
    std::function<void()> fn;
    uint32_t version = 0;
  };
  void Call(Slot& slot, const char* what);
  std::string Label() const;

  TweenManager* manager_ = nullptr;
  GameObject* ownerPtr_;
  Handle<GameObject> owner_;
  Sequence* parent_ = nullptr;
  std::string id_;
  Slot onUpdate_, onComplete_, onKill_;
  double delay_ = 0;
  double elapsed_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool unscaled_ = false;
  bool relative_ = false;
  bool paused_ = false;
  bool stepped_ = false;  // advanced at least once, on its own or by a sequence
  bool begun_ = false;
  bool dead_ = false;
  bool complete_ = false;  // in a sequence: reached its end in the current pass
  bool inStep_ = false;
  bool completeRequested_ = false;
};

// What the factories return: a std::shared_ptr<Tween> (keep it, pass it to a sequence) whose
// set-up can also be chained with '.' on the factory's result:
//   std::shared_ptr<Tween> t = TweenScale(obj, 1.2f, 0.3f).SetEase(Ease::OutBack).SetDelay(0.1f);
class TweenPtr : public std::shared_ptr<Tween> {
 public:
  TweenPtr() = default;
  explicit TweenPtr(std::shared_ptr<Tween> p) : std::shared_ptr<Tween>(std::move(p)) {}
  TweenPtr& SetEase(Ease e) {
    get()->SetEase(e);
    return *this;
  }
  TweenPtr& SetDelay(float s) {
    get()->SetDelay(s);
    return *this;
  }
  TweenPtr& SetLoops(int n, LoopType type = LoopType::Restart) {
    get()->SetLoops(n, type);
    return *this;
  }
  TweenPtr& SetId(std::string id) {
    get()->SetId(std::move(id));
    return *this;
  }
  TweenPtr& SetUpdate(bool unscaledTime) {
    get()->SetUpdate(unscaledTime);
    return *this;
  }
  TweenPtr& SetRelative(bool relative = true) {
    get()->SetRelative(relative);
    return *this;
  }
  TweenPtr& OnUpdate(std::function<void()> fn) {
    get()->OnUpdate(std::move(fn));
    return *this;
  }
  TweenPtr& OnComplete(std::function<void()> fn) {
    get()->OnComplete(std::move(fn));
    return *this;
  }
  TweenPtr& OnKill(std::function<void()> fn) {
    get()->OnKill(std::move(fn));
    return *this;
  }
};

// --- factories. The tween is registered with Engine::current().tweens() at once. Without
// an owner (or a setter) a warning is logged and the tween returned does nothing
// (IsActive() false), so chained calls on it stay harmless.

TweenPtr TweenScale(GameObject* target, Vec3 to, float duration);
TweenPtr TweenScale(GameObject* target, float uniform, float duration);  // all three axes
TweenPtr TweenMove(GameObject* target, Vec3 toWorld, float duration);
TweenPtr TweenLocalMove(GameObject* target, Vec3 toLocal, float duration);
// Local euler angles in degrees (z is the 2D rotation). The end value is kept as given,
// never wrapped into 0..360.
TweenPtr TweenRotate(GameObject* target, Vec3 toEuler, float duration, RotateMode mode = RotateMode::Fast);

// A value reached through a getter (read when the tween starts) and a setter.
TweenPtr TweenFloat(GameObject* owner, std::function<float()> get, std::function<void(float)> set, float to,
                    float duration);
TweenPtr TweenVec2(GameObject* owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                   float duration);
TweenPtr TweenVec3(GameObject* owner, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                   float duration);
TweenPtr TweenColor(GameObject* owner, std::function<Color()> get, std::function<void(Color)> set, Color to,
                    float duration);
// From-to forms: no getter; the setter receives `from` when the tween starts.
TweenPtr TweenFloat(GameObject* owner, float from, float to, float duration, std::function<void(float)> set);
TweenPtr TweenVec2(GameObject* owner, Vec2 from, Vec2 to, float duration, std::function<void(Vec2)> set);
TweenPtr TweenVec3(GameObject* owner, Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> set);
TweenPtr TweenColor(GameObject* owner, Color from, Color to, float duration, std::function<void(Color)> set);

// Types `text` in: the setter receives the growing prefix (whole UTF-8 code points, from
// the empty string to the whole text), once each time it grows.
TweenPtr TweenText(GameObject* owner, std::string text, float duration, std::function<void(const std::string&)> set);

// Calls fn after `seconds` (as its OnComplete), unless the owner dies first.
TweenPtr DelayedCall(GameObject* owner, float seconds, std::function<void()> fn);

}  // namespace engine

// Routines: C++20 coroutines that run over several frames, owned by the component that
// started them (Component::StartRoutine). Inside a routine, co_await one of:
//   NextFrame{}               resume in the next frame, after the Updates
//   EndOfFrame{}              resume at the end of this frame, after drawing
//   WaitForSeconds{s}         resume once s seconds of game time have passed (time scale
//                             applies; with time scale 0 it waits for ever)
//   WaitForSecondsRealtime{s} the same in real time
//   WaitUntil{pred}           resume in the first frame in which pred() is true
//   AnotherRoutine()          run it to its end first (it starts at once)
//   AskingRoutine()           one returning RoutineWith<T>: the same, and the await gives
//                             the value it ended with (`T v = co_await AskingRoutine();`)
// A routine's frame is destroyed when it ends, when it is stopped, or when its owner is
// deactivated or destroyed; locals are released then, so RAII inside routines is safe.
// An exception escaping a routine is logged and ends that routine only.
//
// g++ 12 destroys a lambda written inside a co_await expression twice; when its captures own
// something (a shared_ptr, a string) that is a use-after-free. Name such a condition first:
//   auto ready = [req] { return req->isDone; };
//   co_await WaitUntil{ready};
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

using RoutineId = uint64_t;

template <class T>
struct RoutineWith;

// The current frame's clock, as the engine reads it once per frame (defined in Engine.cpp).
uint64_t RoutineClockFrame();
double RoutineClockGame();
double RoutineClockReal();

struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
  double seconds;
};
struct WaitForSecondsRealtime {
  double seconds;
};
// Holds its condition on the heap so that the object itself is trivially destructible:
// g++ 12 may destroy the operand of a co_await twice, which is harmless only for such types.
// Make one only to await it at once (the routine takes the condition over).
struct WaitUntil {
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, WaitUntil>) WaitUntil(F&& predicate)
      : condition(new std::function<bool()>(std::forward<F>(predicate))) {}
  std::function<bool()>* condition;
};

class Routine {
 public:
  enum class Wait { None, NextFrame, EndOfFrame, GameTime, RealTime, Until, Child };

  struct promise_type {
    Wait wait = Wait::None;
    uint64_t since = 0;  // frame in which the wait began; such a wait resumes in a later frame
    double until = 0;
    std::function<bool()> predicate;
    std::coroutine_handle<promise_type> child;   // innermost routine runs first
    std::coroutine_handle<promise_type> parent;  // resumed when this one ends
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct ToParent {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
          auto parent = h.promise().parent;
          if (parent) {
            parent.promise().child = {};
            parent.promise().wait = Wait::None;
            return parent;
          }
          return std::noop_coroutine();
        }
        void await_resume() noexcept {}
      };
      return ToParent{};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::suspend_always await_transform(NextFrame) { return Begin(Wait::NextFrame, 0); }
    std::suspend_always await_transform(EndOfFrame) { return Begin(Wait::EndOfFrame, 0); }
    std::suspend_always await_transform(WaitForSeconds w) {
      return Begin(Wait::GameTime, RoutineClockGame() + w.seconds);
    }
    std::suspend_always await_transform(WaitForSecondsRealtime w) {
      return Begin(Wait::RealTime, RoutineClockReal() + w.seconds);
    }
    std::suspend_always await_transform(WaitUntil w) {
      std::unique_ptr<std::function<bool()>> owned(w.condition);
      predicate = std::move(*owned);
      return Begin(Wait::Until, 0);
    }
    std::suspend_always Begin(Wait w, double at) {
      wait = w;
      until = at;
      since = RoutineClockFrame();
      return {};
    }
    auto await_transform(Routine&& r);
    template <class T>
    auto await_transform(RoutineWith<T>&& r);
  };
  using handle_type = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(handle_type h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  handle_type release() { return std::exchange(h_, {}); }

 private:
  struct ChildAwait;

  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  handle_type h_;
};

// Awaiting a child routine: it starts at once; the parent waits until it has ended.
struct Routine::ChildAwait {
  Routine child;
  bool await_ready() const noexcept { return !child.valid(); }
  std::coroutine_handle<> await_suspend(handle_type parent) noexcept {
    auto c = child.h_;
    parent.promise().wait = Wait::Child;
    parent.promise().child = c;
    c.promise().parent = parent;
    return c;  // run the child now, up to its first wait
  }
  void await_resume() {
    if (child.valid() && child.h_.promise().error) std::rethrow_exception(child.h_.promise().error);
  }
};

inline auto Routine::promise_type::await_transform(Routine&& r) { return ChildAwait{std::move(r)}; }

// A routine that ends with a value: `routine` stores it in `*value` before it ends. Awaiting
// one runs the routine as a child and gives what it stored (T{} if it stored nothing).
// Write a function that makes the value's holder and hands it to the routine:
//   RoutineWith<int> Count() { auto n = std::make_shared<int>(); return {CountInto(n), n}; }
template <class T>
struct RoutineWith {
  Routine routine;
  std::shared_ptr<T> value;
};

// The operand is emptied here and the awaiter lets go of the value once it is taken, so a
// second destruction of either (see the g++ 12 note above) releases nothing twice.
template <class T>
auto Routine::promise_type::await_transform(RoutineWith<T>&& r) {
  struct ValueAwait {
    ChildAwait child;
    std::shared_ptr<T> value;
    bool await_ready() const noexcept { return child.await_ready(); }
    std::coroutine_handle<> await_suspend(handle_type parent) noexcept { return child.await_suspend(parent); }
    T await_resume() {
      std::shared_ptr<T> taken = std::move(value);
      child.await_resume();
      return taken ? std::move(*taken) : T{};
    }
  };
  return ValueAwait{ChildAwait{std::move(r.routine)}, std::move(r.value)};
}

}  // namespace engine

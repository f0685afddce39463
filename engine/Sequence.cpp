#include "engine/Sequence.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/TweenManager.h"

namespace engine {
namespace {
constexpr double kEps = 1e-7;
constexpr double kBefore = -1;  // Item::shown of an item the timeline has not reached

double NonNegative(float v) { return v > 0 ? v : 0; }
}  // namespace

Sequence::Sequence(GameObject* owner) : Tween(owner, 0) { ease_ = Ease::Linear; }

std::shared_ptr<Sequence> MakeSequence(GameObject* owner) {
  auto seq = std::make_shared<Sequence>(owner);
  Engine::current().tweens().Add(seq);
  return seq;
}

// ---------------------------------------------------------------- building

bool Sequence::Accepts(const std::shared_ptr<Tween>& tween, const char* what) {
  if (dead_) {
    // The sequence is gone (its owner may have died): the tween must not play on its own.
    if (tween && !tween->parent_ && !tween->stepped_) tween->Die(false);
    return false;
  }
  const char* refusal = nullptr;
  if (stepped_ || parent_)
    refusal = "the sequence has already started or is part of another sequence";
  else if (what == nullptr)
    return true;  // a callback or an interval
  else if (!tween)
    refusal = "no tween was given";
  else if (tween.get() == this)
    refusal = "a sequence cannot contain itself";
  else if (tween->dead_)
    refusal = "the tween has already ended";
  else if (tween->parent_ || tween->stepped_)
    refusal = "the tween is already in a sequence or playing on its own";
  if (!refusal) return true;
  Log::Warning(std::string("Sequence::") + (what ? what : "add") + " refused: " + refusal);
  return false;
}

void Sequence::Place(double start, std::shared_ptr<Tween> tween, std::function<void()> callback) {
  double length = 0;
  if (tween) {
    if (tween->loops_ < 0) {
      Log::Warning("a tween that loops for ever plays once inside a sequence");
      tween->loops_ = 1;
    }
    length = tween->delay_ + tween->duration_ * tween->loops_;
    tween->parent_ = this;
  }
  Item item;
  item.tween = std::move(tween);
  item.callback.fn = std::move(callback);
  item.start = start;
  item.length = length;
  auto at =
      std::upper_bound(items_.begin(), items_.end(), start, [](double s, const Item& it) { return s < it.start; });
  items_.insert(at, std::move(item));
  lastStart_ = start;
  duration_ = std::max(duration_, start + length);
}

Sequence& Sequence::Append(std::shared_ptr<Tween> tween) {
  if (Accepts(tween, "Append")) Place(duration_, std::move(tween), nullptr);
  return *this;
}

Sequence& Sequence::Join(std::shared_ptr<Tween> tween) {
  if (Accepts(tween, "Join")) Place(lastStart_, std::move(tween), nullptr);
  return *this;
}

Sequence& Sequence::Insert(float atTime, std::shared_ptr<Tween> tween) {
  if (Accepts(tween, "Insert")) Place(NonNegative(atTime), std::move(tween), nullptr);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (Accepts(nullptr, nullptr)) {
    lastStart_ = duration_;
    duration_ += NonNegative(seconds);
  }
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  if (Accepts(nullptr, nullptr) && fn) Place(duration_, nullptr, std::move(fn));
  return *this;
}

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
  if (Accepts(nullptr, nullptr) && fn) Place(NonNegative(atTime), nullptr, std::move(fn));
  return *this;
}

// ---------------------------------------------------------------- playing

void Sequence::Apply(double t, int64_t loop) {
  double pos = duration_ * (ease_ == Ease::Linear ? t : static_cast<double>(Eased(t)));
  if (loop != lastLoop_) {
    if (lastLoop_ >= 0) {
      // A frame rarely ends exactly on a pass's end: play the rest of the pass first, so
      // that callbacks and tween ends there are not skipped.
      bool wasForward = !(loopType_ == LoopType::Yoyo && (lastLoop_ & 1));
      DriveAll(wasForward ? duration_ : 0);
      // A restarted pass puts everything back to its start values, latest first.
      if (loopType_ == LoopType::Restart && !dead_) Rewind();
    }
    lastLoop_ = loop;
  }
  if (!dead_) DriveAll(pos);
}

// Going forward, earlier items are shown first, so that a later tween on the same value
// reads and overrides what they left; going back, the other way round.
void Sequence::DriveAll(double pos) {
  if (pos >= lastPos_) {
    for (size_t i = 0; i < items_.size() && !dead_; ++i) Drive(items_[i], pos);
  } else {
    for (size_t i = items_.size(); i-- > 0 && !dead_;) Drive(items_[i], pos);
  }
  lastPos_ = pos;
}

void Sequence::Rewind() {
  for (size_t i = items_.size(); i-- > 0 && !dead_;) Drive(items_[i], -std::numeric_limits<double>::infinity());
  lastPos_ = -1;
}

void Sequence::Drive(Item& item, double pos) {
  double local = pos - item.start;
  double shown = local < -kEps ? kBefore : std::clamp(local, 0.0, item.length);
  if (shown == item.shown) return;  // nothing changed for this item (it is over, or not reached)
  double previous = item.shown;
  item.shown = shown;
  if (!item.tween) {
    if (previous == kBefore && shown != kBefore) Call(item.callback, "a sequence callback");
    return;
  }
  Tween& tween = *item.tween;
  if (tween.dead_) return;
  if (!tween.owner_.alive()) {
    tween.Die(false);
    return;
  }
  try {
    if (shown == kBefore) {
      // Going back before its start: show its start values (if it ever started).
      if (tween.begun_) tween.GotoTime(0);
      tween.complete_ = false;
      return;
    }
    bool end = tween.GotoTime(shown);
    if (tween.dead_) return;
    if (!end) {
      tween.complete_ = false;
    } else if (!tween.complete_) {
      tween.complete_ = true;
      if (tween.onComplete_.fn) tween.Call(tween.onComplete_, "OnComplete");
    }
  } catch (const std::exception& e) {
    tween.Fail(e.what());
  } catch (...) {
    tween.Fail("unknown error");
  }
}

void Sequence::DieChildren(bool notify) {
  for (Item& item : items_)
    if (item.tween) item.tween->Die(notify);
}

void Sequence::Release() {
  Tween::Release();
  items_.clear();
}

}  // namespace engine

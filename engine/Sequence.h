// Sequence: tweens and callbacks placed on one timeline and played as a single tween.
// Append puts an item at the current end, Join at the start of the item added last, Insert
// at a given time. The sequence's duration is the end of its last item. Its tweens are driven
// by the sequence only (the manager never advances them on their own); each reads its start
// values when the timeline reaches it, so a tween appended after another on the same object
// starts from where the first one left it.
//
// Lifetime: made with MakeSequence and owned by the manager like any tween. Killing the
// sequence kills its tweens; the death of the sequence's owner kills them silently. A tween
// whose own owner dies is dropped from the timeline, which plays on.
// Build it completely in the frame it is made: once it has started (or has been added to
// another sequence) it refuses new items, and it only takes tweens that have not advanced.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Tween.h"

namespace engine {

class Sequence final : public Tween {
 public:
  // Use MakeSequence, which registers the sequence with the manager.
  explicit Sequence(GameObject* owner);

  Sequence& Append(std::shared_ptr<Tween> tween);
  Sequence& Join(std::shared_ptr<Tween> tween);
  Sequence& Insert(float atTime, std::shared_ptr<Tween> tween);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float atTime, std::function<void()> fn);

 protected:
  void Apply(double t, int64_t loop) override;
  void Release() override;
  void DieChildren(bool notify) override;

 private:
  struct Item {
    std::shared_ptr<Tween> tween;  // or
    Slot callback;                 // fired when the timeline passes `start` going forward
    double start = 0;
    double length = 0;  // delay + duration × loops of the tween
    double shown = -1;  // local time last shown; negative: not reached yet
  };
  bool Accepts(const std::shared_ptr<Tween>& tween, const char* what);
  void Place(double start, std::shared_ptr<Tween> tween, std::function<void()> callback);
  void DriveAll(double pos);
  void Drive(Item& item, double pos);
  void Rewind();

  std::vector<Item> items_;  // sorted by start time, in the order added for equal times
  double lastStart_ = 0;
  double lastPos_ = -1;
  int64_t lastLoop_ = -1;
};

std::shared_ptr<Sequence> MakeSequence(GameObject* owner);

}  // namespace engine

// TweenManager: owns every tween and advances them once per frame (step 6 of the frame),
// in the order they were made. Reach it as Engine::current().tweens(). Tweens made while it
// advances (from a callback) wait for the next frame; tweens killed meanwhile stop at once.
// Finished tweens are let go at the end of the step, dropping their callbacks, so a
// callback that captures its own tween does not keep it alive.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Time.h"

namespace engine {

class GameObject;
class Tween;

class TweenManager {
 public:
  TweenManager() = default;
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  void Advance(const Time& time);

  // The engine calls this when `obj` is deleted: its tweens die silently (no callbacks).
  void KillTarget(const GameObject* obj);
  // Kill every live tween with this id / this owner / at all, as Tween::Kill(complete)
  // does (OnKill fires; with complete, end values and OnComplete first). Returns how many.
  int KillById(std::string_view id, bool complete = false);
  int KillByOwner(const GameObject* owner, bool complete = false);
  int KillAll(bool complete = false);

  // Live tweens, those inside sequences included.
  size_t activeCount() const;

  // Registers a tween made by a factory; refuses (with a warning) one without an owner.
  void Add(std::shared_ptr<Tween> tween);

 private:
  friend class Tween;
  void Forget(const GameObject* owner);
  void Compact();
  int KillMatching(const std::function<bool(const Tween&)>& match, bool complete);

  std::vector<std::shared_ptr<Tween>> tweens_;
  std::vector<std::shared_ptr<Tween>> pending_;        // made since the last step
  std::vector<std::shared_ptr<Tween>> graveyard_;      // reused by Compact
  std::unordered_map<const GameObject*, int> owners_;  // live tweens per owner
  bool advancing_ = false;
  bool hasDead_ = false;
};

}  // namespace engine

#include "engine/TweenManager.h"

#include "engine/Log.h"
#include "engine/Tween.h"

namespace engine {

TweenManager::~TweenManager() {
  // Whatever still lives ends here without callbacks: the engine is going away.
  for (auto* list : {&tweens_, &pending_})
    for (auto& t : *list) {
      t->manager_ = nullptr;
      t->dead_ = true;
    }
  for (auto* list : {&tweens_, &pending_})
    for (auto& t : *list) t->Release();
}

void TweenManager::Add(std::shared_ptr<Tween> tween) {
  if (!tween || tween->manager_) return;
  if (!tween->ownerPtr_ || !tween->Valid()) {
    Log::Warning(tween->ownerPtr_ ? "a tween was made without a setter; it does nothing"
                                  : "a tween was made without an object; it does nothing");
    tween->dead_ = true;
    return;
  }
  tween->manager_ = this;
  ++owners_[tween->ownerPtr_];
  pending_.push_back(std::move(tween));
}

void TweenManager::Advance(const Time& time) {
  if (advancing_) return;
  advancing_ = true;
  for (auto& t : pending_) tweens_.push_back(std::move(t));
  pending_.clear();
  // Callbacks may make tweens (they go to pending_) or kill them (a flag): the list itself
  // does not change while it is walked.
  const size_t count = tweens_.size();
  for (size_t i = 0; i < count; ++i) {
    Tween& t = *tweens_[i];
    if (t.dead_ || t.paused_ || t.parent_) continue;
    t.Step(t.unscaled_ ? time.unscaledDeltaTime : time.deltaTime);
  }
  advancing_ = false;
  Compact();
}

void TweenManager::Compact() {
  if (!hasDead_) return;
  hasDead_ = false;
  size_t keep = 0;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    if (tweens_[i]->dead_)
      graveyard_.push_back(std::move(tweens_[i]));
    else if (keep != i)
      tweens_[keep++] = std::move(tweens_[i]);
    else
      ++keep;
  }
  tweens_.resize(keep);
  // Releasing runs destructors of captured objects; the lists are consistent by then.
  for (auto& t : graveyard_) t->Release();
  graveyard_.clear();
}

void TweenManager::Forget(const GameObject* owner) {
  hasDead_ = true;
  auto it = owners_.find(owner);
  if (it != owners_.end() && --it->second <= 0) owners_.erase(it);
}

void TweenManager::KillTarget(const GameObject* obj) {
  if (!obj || owners_.find(obj) == owners_.end()) return;
  for (auto* list : {&tweens_, &pending_})
    for (size_t i = 0; i < list->size(); ++i) {
      Tween& t = *(*list)[i];
      if (!t.dead_ && t.ownerPtr_ == obj) t.Die(false);
    }
}

int TweenManager::KillMatching(const std::function<bool(const Tween&)>& match, bool complete) {
  int killed = 0;
  for (auto* list : {&tweens_, &pending_}) {
    // Only the tweens that exist now: one made by a callback of this kill is spared.
    const size_t count = list->size();
    for (size_t i = 0; i < count && i < list->size(); ++i) {
      if ((*list)[i]->dead_ || !match(*(*list)[i])) continue;
      std::shared_ptr<Tween> t = (*list)[i];  // the list may grow while its callbacks run
      ++killed;
      t->Kill(complete);
    }
  }
  return killed;
}

int TweenManager::KillById(std::string_view id, bool complete) {
  return KillMatching([id](const Tween& t) { return t.id_ == id; }, complete);
}

int TweenManager::KillByOwner(const GameObject* owner, bool complete) {
  return KillMatching([owner](const Tween& t) { return t.ownerPtr_ == owner; }, complete);
}

int TweenManager::KillAll(bool complete) {
  return KillMatching([](const Tween&) { return true; }, complete);
}

size_t TweenManager::activeCount() const {
  size_t n = 0;
  for (auto* list : {&tweens_, &pending_})
    for (auto& t : *list) n += t->dead_ ? 0 : 1;
  return n;
}

}  // namespace engine

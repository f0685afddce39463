// Component: behaviour attached to a GameObject. This is where the lifecycle is defined.
//
// Lifecycle, in order, for every component:
//   1. Awake()      once, when the component exists on an object that is active in the
//                   hierarchy (at AddComponent, or when the object is first activated).
//   2. OnEnable()   each time it becomes enabled while its object is active in the hierarchy
//                   (right after Awake the first time).
//   3. Start()      once, before its first Update, at the start of the next update pass.
//   4. Update(t)    every frame while enabled and active; routines resume after all Updates,
//      LateUpdate(t) then tweens advance, then every LateUpdate runs.
//   5. OnDisable()  each time it stops being enabled-and-active (SetEnabled(false),
//                   deactivation of its object or an ancestor, destruction).
//   6. OnDestroy()  once, when it is deleted at the end of the frame in which Destroy was
//                   called on it or its object (only if it was ever awoken).
// Outside that order: OnApplicationPause(paused) when the application goes to the background
// (true) or comes back (false), to every enabled component of an active object
// (Engine::SetApplicationPaused).
//
// Routines started on a component belong to it: they stop when its object is deactivated
// or when it is destroyed; disabling the component alone leaves them running. Tweens are
// owned by the GameObject they were started for (see Tween.h) and die with it.
// A component lives in the memory of its GameObject: keep Handle<T> (see Handle.h), not a
// raw pointer, when it may be destroyed while you hold it.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/Time.h"

#include <typeinfo>

namespace engine {

class GameObject;
class Transform;

// A C++ class name without its namespace ("engine::Image" -> "Image").
std::string ShortTypeName(const std::type_info& type);

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Starts a routine owned by this component. It runs at once up to its first wait.
  // Returns an id for StopRoutine; 0 if the object is inactive (the routine is dropped,
  // as a routine cannot run on an inactive object).
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // The class name without namespace, for the automation tree and logs.
  std::string TypeName() const;
  // Adds what this component shows to a description of its object (automation "tree"):
  // texts shown, interactable flags, sprite names...
  virtual void Describe(nlohmann::json& out) const {}

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update(const Time&) {}
  virtual void LateUpdate(const Time&) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}

 private:
  friend class GameObject;
  friend class Engine;
  friend struct LifecycleAccess;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered, OnDisable not yet
};

}  // namespace engine

#include "engine/GameObject.h"

namespace engine {
template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
}  // namespace engine

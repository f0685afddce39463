// Weak handles to engine objects. Game code keeps a Handle instead of a raw pointer whenever
// the object may be destroyed while it is held; `alive()` says whether it still exists.
// A handle turns dead when the object is really deleted (at the end of the frame in which
// it was destroyed), never dangles, and costs one shared control block per object.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

struct LifeToken {
  bool alive = true;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* ptr, std::shared_ptr<const LifeToken> life) : ptr_(ptr), life_(std::move(life)) {}
  Handle(std::nullptr_t) {}

  bool alive() const { return ptr_ != nullptr && life_ && life_->alive; }
  explicit operator bool() const { return alive(); }
  // The object, or nullptr when it no longer exists.
  T* get() const { return alive() ? ptr_ : nullptr; }
  T* operator->() const {
    if (!alive()) throw std::logic_error("use of a destroyed object through a Handle; test alive() first");
    return ptr_;
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const Handle& o) const { return get() == o.get(); }

  template <class U>
  Handle<U> As() const {
    U* u = dynamic_cast<U*>(get());
    return u ? Handle<U>(u, life_) : Handle<U>();
  }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<const LifeToken> life_;
};

// Base of everything that can be destroyed: scene objects and components.
class Object {
 public:
  Object() : life_(std::make_shared<LifeToken>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  // True from Destroy() until the object is deleted at the end of the frame.
  bool IsDestroying() const { return destroying_; }

  template <class T>
  Handle<T> HandleAs(T* self) const {
    return Handle<T>(self, life_);
  }

 protected:
  friend class Engine;
  friend class GameObject;
  std::shared_ptr<LifeToken> life_;
  bool destroying_ = false;
};

template <class T>
Handle<T> MakeHandle(T* obj) {
  return obj ? obj->HandleAs(obj) : Handle<T>();
}

}  // namespace engine

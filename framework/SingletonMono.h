// SingletonMono<T>: the single T component of the process, on a scene object of its own that
// is kept across scene loads. GetInstance() makes a fresh object named after T the first time
// and again whenever the previous object no longer exists; it never searches the scene.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"

namespace pq {

template <class T>
class SingletonMono : public engine::Component {
 public:
  static T* GetInstance() {
    if (!instance_.alive()) {
      engine::GameObject* obj = engine::GameObject::Create(engine::ShortTypeName(typeid(T)));
      obj->DontDestroyOnLoad();
      instance_ = engine::MakeHandle(obj->AddComponent<T>());
    }
    return instance_.get();
  }

 private:
  static inline engine::Handle<T> instance_;
};

}  // namespace pq

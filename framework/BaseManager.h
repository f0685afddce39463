// Lazily created process-wide service objects: BaseManager<T>::GetInstance() makes the single
// T with its parameterless constructor on first use; it lives until the process ends.
#pragma once

namespace pq {

template <class T>
class BaseManager {
 public:
  static T& GetInstance() {
    static T* instance = new T();  // never destroyed, so it outlives every scene and static
    return *instance;
  }

 protected:
  BaseManager() = default;
};

}  // namespace pq

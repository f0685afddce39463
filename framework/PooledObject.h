// PooledObject: marks an object as a copy owned by an ObjectPool, and is the way back to it.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

class ObjectPool;

class PooledObject : public engine::Component {
 public:
  engine::Handle<ObjectPool> pool;

  // Gives this object back to its pool (deactivating it); an object whose pool no longer
  // exists is just deactivated.
  void ReturnToPool();
};

}  // namespace pq

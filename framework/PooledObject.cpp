/*
 * Sends an object back through its pool, or only deactivates it when the pool is gone.
 */
#include "framework/PooledObject.h"

#include "engine/GameObject.h"
#include "framework/ObjectPool.h"

namespace pq {

void PooledObject::ReturnToPool() {
  if (ObjectPool* p = pool.get())
    p->ReturnObject(gameObject());
  else
    gameObject()->SetActive(false);
}

}  // namespace pq

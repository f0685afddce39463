/*
 * Returns an object to its pool, or only deactivates it when the pool handle is empty.
 */
#include "match3/PooledObject.h"

#include "engine/GameObject.h"
#include "match3/ObjectPool.h"

namespace pq {

void PooledObject::ReturnToPool() {
  if (ObjectPool* p = pool.get())
    p->ReturnObject(gameObject());
  else
    gameObject()->SetActive(false);
}

}  // namespace pq

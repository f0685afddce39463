/*
 * Adds up frame time, then returns the object to its pool, or just deactivates it when it has no
 * PooledObject.
 */
#include "framework/AutoKillPooled.h"

#include "engine/GameObject.h"
#include "framework/PooledObject.h"

namespace pq {

void AutoKillPooled::Update(const engine::Time& t) {
  accTime += static_cast<float>(t.deltaTime);
  if (accTime < time) return;
  accTime = 0;
  if (auto* pooled = GetComponent<PooledObject>())
    pooled->ReturnToPool();
  else
    gameObject()->SetActive(false);
}

}  // namespace pq

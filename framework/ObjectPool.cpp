/*
 * Hands out copies of one template from a stack of handles and builds another when the stack runs
 * dry. Objects in use are not on the stack; ReturnObject puts them there, directly or through
 * Reset.
 */
#include "framework/ObjectPool.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "framework/PooledObject.h"

namespace pq {

void ObjectPool::Start() {
  for (int32_t i = 0; i < initialSize; ++i) {
    engine::GameObject* obj = CreateInstance();
    if (!obj) break;
    obj->SetActive(false);
    instances.push_back(obj->handle());
  }
}

engine::GameObject* ObjectPool::GetObject() {
  while (!instances.empty()) {
    // The handle leaves the stack before it is checked, so dead entries are dropped for good and
    // the loop ends.
    engine::Handle<engine::GameObject> top = instances.back();
    instances.pop_back();
    engine::GameObject* obj = top.get();
    if (!obj || obj->IsDestroyingInHierarchy()) continue;  // destroyed behind the pool's back
    obj->SetActive(true);
    return obj;
  }
  engine::GameObject* obj = CreateInstance();
  if (obj) obj->SetActive(true);
  return obj;
}

void ObjectPool::ReturnObject(engine::GameObject* obj) {
  if (!obj) return;
  obj->SetActive(false);
  engine::Handle<engine::GameObject> h = obj->handle();
  // A second entry for the same object would let two GetObject calls hand it to two users.
  if (std::find(instances.begin(), instances.end(), h) == instances.end()) instances.push_back(h);
}

void ObjectPool::Reset() {
  for (engine::GameObject* child : gameObject()->GetChildren()) {
    auto* pooled = child->GetComponent<PooledObject>();
    // Children without this pool's mark are left alone, and inactive ones are skipped.
    if (pooled && pooled->pool.get() == this && child->activeSelf()) ReturnObject(child);
  }
}

engine::GameObject* ObjectPool::CreateInstance() {
  if (!prefab) return nullptr;
  engine::GameObject* obj = nullptr;
  {
    // The copy's creation steps run once it is complete and knows its pool.
    engine::BuildScope scope;
    obj = prefab(gameObject());
    if (!obj) return nullptr;
    if (obj->parent() != gameObject()) obj->SetParent(gameObject());
    obj->AddComponent<PooledObject>()->pool = HandleAs(this);
  }
  return obj;
}

}  // namespace pq

// ObjectPool: a stack of reusable copies of one template, kept as inactive children of the
// pool's own object. Boards, effects, floating texts and sound players take objects from a pool
// and give them back instead of creating and destroying them.
// Lifetime: instances belong to the pool's object and die with it; an instance destroyed by
// someone else is simply skipped. Give objects back through their PooledObject.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Resources.h"

namespace pq {

class ObjectPool : public engine::Component {
 public:
  // Builds one copy of the template under the given parent (designer data).
  engine::Resources::Builder prefab;
  int32_t initialSize = 0;
  // Inactive instances ready to be handed out, the next one on top.
  std::vector<engine::Handle<engine::GameObject>> instances;

  // An instance from the stack, or a new one when it is empty; active when returned.
  // nullptr only when the pool has no template or the template builds nothing.
  engine::GameObject* GetObject();
  // Deactivates `obj` and puts it back on the stack (once: giving it back twice does nothing).
  void ReturnObject(engine::GameObject* obj);
  // Gives back every active instance of this pool.
  void Reset();
  // A new copy of the template under the pool's object, with a PooledObject naming this pool.
  engine::GameObject* CreateInstance();

 protected:
  void Start() override;
};

}  // namespace pq

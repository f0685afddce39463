/*
 * Adds a fixed step per frame: 60 frames turn it 30 degrees.
 */
#include "ui/ImgTurn.h"

#include "engine/GameObject.h"

namespace pq {

void ImgTurn::Update(const engine::Time&) { gameObject()->transform.localEulerAngles.z += 0.5f; }

}  // namespace pq

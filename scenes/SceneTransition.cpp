/*
 * Hands the component's stored scene, duration and colour to Transition::LoadLevel.
 */
#include "scenes/SceneTransition.h"

#include "scenes/Transition.h"

namespace pq {

void SceneTransition::PerformTransition() { Transition::LoadLevel(scene, duration, color); }

}  // namespace pq

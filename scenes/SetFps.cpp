#include "scenes/SetFps.h"

namespace pq {

void SetFps::Start() { targetFrameRate = fps; }

}  // namespace pq

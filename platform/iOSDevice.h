// iOSDevice: the iOS counterpart of AndroidManager; it has nothing to do.
#pragma once

namespace pq {

class iOSDevice {
 public:
  void Init() {}
};

}  // namespace pq

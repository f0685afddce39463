// The values every part of the advertising layer shares: the networks, the reasons a
// request fails, and the shape of the callbacks a screen hands in.
#pragma once

#include <cstdint>
#include <functional>

namespace pq {

enum class KoraAdError : int32_t { NoAd = 0, NotReady = 1, ShowFail = 2, NotFinish = 3 };

// None and FaceBook have no implementation; entries naming them are skipped.
enum class AdsPlatform : int32_t {
  None = 0,
  Google = 1,
  FaceBook = 2,
  IronSource = 3,
  Unity = 4,
  Pangle = 5,
  Applovin = 6
};

using AdSuccess = std::function<void()>;
using AdFailure = std::function<void(KoraAdError)>;

}  // namespace pq

#include "ads/networks/PangleSdk.h"

#include "ads/networks/DesktopSdk.h"

namespace pq {

void PangleSdk::Init(PangleConfig c) {
  config = std::move(c);
  DesktopSdk::AnswerStart(AdsPlatform::Pangle, [](bool started) {
    OnInitFinished.Invoke(started, started ? 0 : 4000, started ? "" : "the desktop network refused to start");
  });
}

void PangleSdk::Reset() {
  OnInitFinished.RemoveAllListeners();
  config = {};
}

}  // namespace pq

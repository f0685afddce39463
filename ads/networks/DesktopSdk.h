// DesktopSdk: what the desktop stand-ins of the five advert networks share. No advert network
// has an SDK for the Linux desktop; each stand-in (ApplovinSdk, GoogleMobileAds, IronSourceSdk,
// PangleSdk, UnitySdk) offers the operations and notices the game uses of that network, and
// answers them as its script says: by default a network starts a fifth of a second of game time
// after it is asked; a script can make it fail or never answer (tests, the behaviour file).
//
// Notices arrive on the main thread, a frame or more after the call that causes them, from a
// routine of the advertising facade's object (KoraAdsManager::Instance); without that object a
// stand-in answers nothing.
#pragma once

#include <functional>

#include "ads/KoraAdsManager.h"

namespace pq {

struct NetworkScript {
  enum class Start { Succeed, Fail, Never };
  Start start = Start::Succeed;
  double startSeconds = 0.2;  // game time before the start-up notice
};

class DesktopSdk {
 public:
  // The script of one network; changed by tests and the behaviour file, read when it starts.
  static NetworkScript& Script(AdsPlatform platform);
  // Every network back to the default script.
  static void ResetScripts();
  // Runs `notice` after `seconds` of game time on the facade's object (never without one).
  static void After(double seconds, std::function<void()> notice);
  // Runs `notice` per the network's start script: with true, false, or not at all.
  static void AnswerStart(AdsPlatform platform, std::function<void(bool started)> notice);
};

}  // namespace pq

// DesktopAdService: the one ad service behind the five networks' desktop stand-ins. A network's
// stand-in asks it to load an advert of a format, to show a loaded one full screen, and to show
// or hide its banner; the service answers as the network's AdBehaviour says, takes the advert
// itself from its source (the game's: the game server's house adverts, HouseAdSource), and puts
// it on screen through AdScreen and AdBanner. A click opens the advert's address through the
// desktop helper and is reported as the network's click notice.
//
// Every answer comes later on the main thread, as a routine of the advertising facade
// (KoraAdsManager::Instance), never inside the call that asked. Without that object nothing
// can wait: a load fails and a show fails at once, inside the call. With no source set a load
// fails. Loaded adverts are plain shared data; a network keeps the ones it holds.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/AdsTypes.h"
#include "ads/desktop/AdCreative.h"
#include "ads/house/HouseAdRecord.h"

namespace pq {

// One advert ready to be shown: as the screens draw it, and as the server described it.
struct DesktopAd {
  AdCreative creative;
  HouseAdRecord record;
};

struct DesktopAdLoad {
  HouseAdOutcome outcome = HouseAdOutcome::Failed;
  std::shared_ptr<const DesktopAd> ad;  // Loaded only
  std::string message;                  // why, for NoFill and Failed
};

// Where adverts come from. `load` answers exactly once (it may answer inside the call; the
// service delays every answer to the network anyway); `impression` is told of each advert
// put on screen.
struct DesktopAdSource {
  std::function<void(AdFormat format, AdsPlatform network, std::function<void(DesktopAdLoad)> done)> load;
  std::function<void(const DesktopAd& ad)> impression;
};

// What a full-screen advert tells the network that showed it, each at most once per show.
struct FullScreenNotices {
  std::function<void()> shown;
  std::function<void()> clicked;
  std::function<void()> rewarded;                              // rewarded adverts watched to their end only
  std::function<void(bool watchedToEnd)> closed;               // after `rewarded` unless the behaviour delays it
  std::function<void(const std::string& message)> showFailed;  // instead of every other notice
};

class DesktopAdService {
 public:
  // The game sets the server's house adverts; tests set their own. An empty source unsets it.
  static void SetSource(DesktopAdSource source);
  static bool HasSource();

  // Loads an advert for `network` after its behaviour's latency: a load error or no fill as
  // the behaviour says, else whatever the source answers.
  static void Load(AdsPlatform network, AdFormat format, std::function<void(DesktopAdLoad)> done);

  // Puts a loaded interstitial or rewarded advert on screen (or fails, as the behaviour says).
  static void ShowFullScreen(AdsPlatform network, AdFormat format, std::shared_ptr<const DesktopAd> ad,
                             FullScreenNotices notices);

  // The network's loaded banner at the bottom centre, replacing any banner up; `clicked` is
  // called on a click. Hide takes it down only while this network's banner is the one up.
  static void ShowBanner(AdsPlatform network, std::shared_ptr<const DesktopAd> ad, std::function<void()> clicked);
  static void HideBanner(AdsPlatform network);
  static bool BannerShown(AdsPlatform network);

  // No source, no banner up (tests).
  static void Reset();
};

}  // namespace pq

// HouseAdSource: the game server's house adverts as the desktop ad service's source. A load
// asks the server for the format's VAST document through HouseAdService, then downloads the
// creative picture it names, and answers with the advert as the screens draw it (AdCreative)
// and as the server described it. No fill and failures pass through with their message; a
// picture that cannot be fetched, is too large, or is not an image is a failure.
//
// Lifetime: a component of the root object, beside the NetManager it loads through. Awake
// makes it the service's source; OnDestroy unsets the source (the last one set wins). It
// reaches the client only through NetManager::httpWhileAlive, so nothing here touches the
// client once its NetManager is gone, whichever goes first: loads asked without a live
// NetManager answer Failed at once, and loads in flight when it goes answer Failed at the
// next frame. Each load answers exactly once; loads still open when this component goes
// answer Failed then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "ads/AdsTypes.h"
#include "ads/networks/DesktopAdService.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

class HttpClient;
class NetManager;
struct HttpResponse;

class HouseAdSource : public engine::Component {
 public:
  // An interstitial the server marks as not skippable may be closed after this long, or at
  // its end when it is shorter.
  static constexpr double kClosableAfterSeconds = 5;
  // The creative picture: at most this many bytes, fetched within this many seconds (the
  // VAST document has the same time limit).
  static constexpr std::size_t kMaxPictureBytes = 2u << 20;
  static constexpr double kTimeoutSeconds = 10;

  // The client it loads through; Awake takes the NetManager of its own object when unset.
  engine::Handle<NetManager> net;

  HouseAdSource();
  ~HouseAdSource() override;

  // One advert of `format` for `network`; `done` runs exactly once, inside this call only
  // when nothing could be sent.
  void Load(AdFormat format, AdsPlatform network, std::function<void(DesktopAdLoad)> done);
  // Reports that `ad` was put on screen (its impression addresses).
  void Impression(const DesktopAd& ad);
  // Loads not answered yet.
  std::size_t loading() const { return jobs_.size(); }

 protected:
  void Awake() override;
  void Update(const engine::Time&) override;
  void OnDestroy() override;

 private:
  struct Link;
  struct Job;
  // A link to the client while its NetManager lives; empty otherwise.
  Link Connect() const;
  void OnVast(int job, HouseAdResult result);
  void OnPicture(int job, HttpResponse response);
  // Answers `job` once; its service is kept until Sweep, as a service's callback must not
  // destroy it.
  void Answer(int job, DesktopAdLoad answer);
  // Drops answered jobs (in Update only, never inside a callback of their service); with the
  // client gone, answers the rest Failed.
  void Sweep();
  void FailAll(const std::string& why);

  std::map<int, std::unique_ptr<Job>> jobs_;
  std::unique_ptr<Link> reporter_;  // sends impressions
  int nextJob_ = 1;
  bool registered_ = false;
};

}  // namespace pq

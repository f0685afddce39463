// HouseAdService: the desktop ad service behind the network stand-ins. A load asks the game
// server for a VAST document (GET /ads/vast?format=...&network=...) over the game's HttpClient
// and reports exactly one outcome through its callback: loaded with the advert's record,
// no-fill (an empty VAST or none usable), or failed with a message (server unreachable, an HTTP
// error status, a reply that is not VAST XML). Callbacks run inside HttpClient::Poll, on the
// main thread. ReportImpression sends the advert's impression addresses once it is shown.
//
// Lifetime: the HttpClient must outlive the service, or ForgetClient must be called once it is
// gone. Destroying the service cancels its loads in flight without calling back. A callback may start another load but
// must not destroy the service. Use from one thread only (the client's).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "ads/house/HouseAdRecord.h"

namespace pq {

class HttpClient;

class HouseAdService {
 public:
  using Callback = std::function<void(HouseAdResult)>;

  // `serverBaseUrl` such as "http://127.0.0.1:8080", the game server's address.
  HouseAdService(HttpClient& http, std::string serverBaseUrl, double timeoutSeconds = 10);
  ~HouseAdService();
  HouseAdService(const HouseAdService&) = delete;
  HouseAdService& operator=(const HouseAdService&) = delete;

  // The language the advert's title is asked in ("en", "zh", "tc"); empty: the server's choice.
  std::string language;

  // `format` is "interstitial", "rewarded" or "banner"; `network` names the asking network.
  // A load that cannot even be sent fails at once, inside this call.
  void Load(std::string_view format, std::string_view network, Callback done);
  // Sends each impression address of `ad` (outcomes are not reported).
  void ReportImpression(const HouseAdRecord& ad);

  std::size_t loading() const { return inFlight.size(); }
  // For an owner that learns the client is gone (it dropped every request with it): forgets
  // the loads in flight, so that destroying the service no longer touches the client.
  void ForgetClient() { inFlight.clear(); }

 private:
  HttpClient& http;
  std::string baseUrl;
  double timeoutSeconds;
  std::set<unsigned long long> inFlight;  // request ids, cancelled with the service
};

}  // namespace pq

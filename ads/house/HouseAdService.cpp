/*
 * Turns a load into one HTTP request for a VAST document and the reply into a HouseAdResult, which
 * VastReader fills when the transfer succeeded. Load and ReportImpression both enter their request
 * ids in inFlight and take them out on completion. The destructor cancels whatever is left there,
 * because the pending callbacks hold a pointer to the service.
 */
#include "ads/house/HouseAdService.h"

#include <memory>

#include "ads/house/VastReader.h"
#include "net/HttpClient.h"

namespace pq {

// Slashes at the end of the address are dropped, since the paths added later begin with one.
HouseAdService::HouseAdService(HttpClient& http, std::string serverBaseUrl, double timeoutSeconds)
    : http(http), baseUrl(std::move(serverBaseUrl)), timeoutSeconds(timeoutSeconds) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
}

HouseAdService::~HouseAdService() {
  for (auto id : inFlight) http.Cancel(id);
}

void HouseAdService::Load(std::string_view format, std::string_view network, Callback done) {
  HttpRequest request;
  request.url = baseUrl + "/ads/vast?format=" + HttpClient::PercentEncode(format) +
                "&network=" + HttpClient::PercentEncode(network) +
                (language.empty() ? "" : "&lang=" + HttpClient::PercentEncode(language));
  request.headers = {{"Accept", "application/xml"}};
  request.timeoutSeconds = timeoutSeconds;
  // A reply may have at most 1 MiB (1 << 20 = 1,048,576 bytes).
  request.maxBodyBytes = 1u << 20;
  // The id is known only once Send returns; the callback finds it through this cell.
  auto id = std::make_shared<HttpClient::RequestId>(0);
  *id = http.Send(std::move(request), [this, id, done](HttpResponse response) {
    // Taken out before done runs, so loading() no longer counts this request when the callback
    // looks.
    inFlight.erase(*id);
    // Starts out as Failed by default, so the error branches need to set only the message.
    HouseAdResult result;
    if (response.result == HttpResult::ConnectionError) {
      result.message = "the ad server cannot be reached: " + response.error;
    } else if (response.result == HttpResult::ProtocolError) {
      result.message = "the ad server answered HTTP " + std::to_string(response.status);
    } else if (response.result != HttpResult::Success) {
      result.message = "the ad server's reply could not be read: " + response.error;
    } else {
      result = VastReader::Read(response.body);
    }
    done(std::move(result));
  });
  // Id 0 means that nothing was sent. It is answered here and stays out of inFlight, which holds
  // only ids that can be cancelled.
  if (*id == 0) {
    done({HouseAdOutcome::Failed, {}, "the advert request could not be made for " + baseUrl});
    return;
  }
  inFlight.insert(*id);
}

void HouseAdService::ReportImpression(const HouseAdRecord& ad) {
  for (const auto& url : ad.impressionUrls) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    auto id = std::make_shared<HttpClient::RequestId>(0);
    *id = http.Send(std::move(request), [this, id](HttpResponse) { inFlight.erase(*id); });
    // Impressions count in loading() as well, so an owner that waits for it to reach 0 does not
    // cut them off.
    if (*id != 0) inFlight.insert(*id);
  }
}

}  // namespace pq

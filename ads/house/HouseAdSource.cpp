/*
 * Serves the desktop advertising facade with house adverts, each load being a Job in jobs_ that
 * goes through two requests. Load asks for the VAST document, OnVast checks the record and
 * requests its picture, and OnPicture builds the creative. Every outcome passes through Answer,
 * which calls the requester at most once and only marks the job. Sweep, run from Update, later
 * removes answered jobs and fails the open ones when the HTTP client has gone. Impressions use a
 * separate link, reporter_, that outlasts the jobs.
 */
#include "ads/house/HouseAdSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ads/house/HouseAdService.h"
#include "engine/GameObject.h"
#include "engine/Sprite.h"
#include "framework/LangManager.h"
#include "net/HttpClient.h"
#include "net/NetManager.h"
#include "net/PictureBytes.h"

namespace pq {

// A service bound to one client, which it never outlives in use: once the client has gone
// the service forgets its requests instead of cancelling them.
struct HouseAdSource::Link {
  // Weak, so that the link notices the client's end without keeping it alive.
  std::weak_ptr<HttpClient> client;
  std::unique_ptr<HouseAdService> service;

  Link() = default;
  Link(Link&&) = default;
  Link& operator=(Link&&) = default;
  // This body runs before the members are destroyed, so the service has forgotten its requests by
  // the time its own destructor would cancel them through a dead reference. A moved-from link has
  // no service and skips this.
  ~Link() {
    if (service && client.expired()) service->ForgetClient();
  }
  bool alive() const { return service && !client.expired(); }
  void Cancel(HttpClient::RequestId id) const {
    if (id == 0) return;
    // The lock holds the client for the length of the call.
    if (std::shared_ptr<HttpClient> http = client.lock()) http->Cancel(id);
  }
};

struct HouseAdSource::Job {
  Link link;
  AdFormat format = AdFormat::Interstitial;
  AdsPlatform network = AdsPlatform::None;
  std::function<void(DesktopAdLoad)> done;
  HouseAdRecord record;
  HttpClient::RequestId picture = 0;
  bool answered = false;

  // The picture is requested from the client directly, not through the service, so the service's
  // destructor does not cancel it; it has to be done here.
  ~Job() { link.Cancel(picture); }
};

namespace {

std::string NameOf(AdFormat format, AdsPlatform network) {
  return std::string(ToString(network)) + " " + ToString(format);
}

}  // namespace

HouseAdSource::HouseAdSource() = default;

HouseAdSource::~HouseAdSource() = default;

void HouseAdSource::Awake() {
  if (!net.alive())
    if (NetManager* own = gameObject()->GetComponent<NetManager>()) net = engine::MakeHandle(own);
  // The registered functions hold a handle, as the facade may call them after this component has
  // gone. A load is then still answered, with a failure.
  engine::Handle<HouseAdSource> self = engine::MakeHandle(this);
  DesktopAdSource source;
  source.load = [self](AdFormat format, AdsPlatform network, std::function<void(DesktopAdLoad)> done) {
    if (HouseAdSource* s = self.get()) return s->Load(format, network, std::move(done));
    done({HouseAdOutcome::Failed, nullptr, "the house advert source is gone"});
  };
  source.impression = [self](const DesktopAd& ad) {
    if (HouseAdSource* s = self.get()) s->Impression(ad);
  };
  DesktopAdService::SetSource(std::move(source));
  registered_ = true;
}

void HouseAdSource::OnDestroy() {
  // Withdrawn before FailAll runs the callbacks, so that a new load asked for by one of them does
  // not come back here through the facade. The jobs are cleared only after they have been
  // answered, which also cancels their requests.
  if (registered_) DesktopAdService::SetSource({});
  registered_ = false;
  FailAll("the house advert source went away");
  jobs_.clear();
  reporter_.reset();
}

void HouseAdSource::Update(const engine::Time&) { Sweep(); }

// Without a manager or a client the link comes back without a service, so callers must test
// alive() before using it.
HouseAdSource::Link HouseAdSource::Connect() const {
  Link link;
  NetManager* manager = net.get();
  if (!manager) return link;
  link.client = manager->httpWhileAlive();
  std::shared_ptr<HttpClient> http = link.client.lock();
  if (http) link.service = std::make_unique<HouseAdService>(*http, manager->URL(), kTimeoutSeconds);
  return link;
}

void HouseAdSource::Load(AdFormat format, AdsPlatform network, std::function<void(DesktopAdLoad)> done) {
  Link link = Connect();
  if (!link.alive()) {
    done({HouseAdOutcome::Failed, nullptr, "no game server client to load a house advert through"});
    return;
  }
  const int id = nextJob_++;
  auto job = std::make_unique<Job>();
  job->format = format;
  job->network = network;
  job->done = std::move(done);
  job->link = std::move(link);
  // Taken through the job before the job moves into the map; the job stays at the same heap
  // address, so the reference holds. It must be in the map before the load starts, because OnVast
  // looks it up by id, possibly inside that call.
  HouseAdService& service = *job->link.service;
  jobs_[id] = std::move(job);
  // The title comes in the player's language of the moment.
  const int32_t lang = LangManager::GetInstance().lang();
  service.language = lang == 1 ? "zh" : lang == 2 ? "tc" : "en";
  // A load that cannot be sent answers inside this call; the job is then answered already.
  service.Load(ToString(format), ToString(network),
               [this, id](HouseAdResult result) { OnVast(id, std::move(result)); });
}

void HouseAdSource::OnVast(int id, HouseAdResult result) {
  auto it = jobs_.find(id);
  // A job may have been failed or removed while its request was under way; the late reply is then
  // ignored.
  if (it == jobs_.end() || it->second->answered) return;
  Job& job = *it->second;
  if (result.outcome != HouseAdOutcome::Loaded) return Answer(id, {result.outcome, nullptr, std::move(result.message)});
  job.record = std::move(result.ad);
  std::shared_ptr<HttpClient> http = job.link.client.lock();
  if (!http) return Answer(id, {HouseAdOutcome::Failed, nullptr, "the game server client went away"});
  // The picture is not decoded here, so the sprite gets its size from the record, and a size of 0
  // would leave it without an area.
  if (job.record.width <= 0 || job.record.height <= 0)
    return Answer(id, {HouseAdOutcome::Failed, nullptr, "house advert " + job.record.adId + " gives no picture size"});
  HttpRequest request;
  request.url = job.record.mediaUrl;
  request.timeoutSeconds = kTimeoutSeconds;
  request.maxBodyBytes = kMaxPictureBytes;
  job.picture =
      http->Send(std::move(request), [this, id](HttpResponse response) { OnPicture(id, std::move(response)); });
  if (job.picture == 0)
    Answer(id, {HouseAdOutcome::Failed, nullptr,
                "the picture of house advert " + job.record.adId + " cannot be requested from " + job.record.mediaUrl});
}

void HouseAdSource::OnPicture(int id, HttpResponse response) {
  auto it = jobs_.find(id);
  if (it == jobs_.end() || it->second->answered) return;
  Job& job = *it->second;
  // The request is over, so the job's destructor has nothing left to cancel.
  job.picture = 0;
  const std::string what = "the picture of house advert " + job.record.adId + " (" + job.record.mediaUrl + ")";
  if (response.result == HttpResult::ConnectionError)
    return Answer(id, {HouseAdOutcome::Failed, nullptr, what + " cannot be fetched: " + response.error});
  if (response.result == HttpResult::ProtocolError)
    return Answer(id, {HouseAdOutcome::Failed, nullptr, what + " answered HTTP " + std::to_string(response.status)});
  if (response.result != HttpResult::Success)
    return Answer(id, {HouseAdOutcome::Failed, nullptr, what + " could not be taken: " + response.error});
  // Looks at the bytes received, not at the record's mediaType: a successful reply can still carry
  // something else, such as a page of text.
  if (!PictureBytes::IsPicture(response.body))
    return Answer(id, {HouseAdOutcome::Failed, nullptr, what + " is not a picture"});

  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = "HouseAd/" + job.record.adId;
  sprite->encoded = response.Bytes();
  sprite->width = static_cast<float>(job.record.width);
  sprite->height = static_cast<float>(job.record.height);

  auto ad = std::make_shared<DesktopAd>();
  AdCreative& c = ad->creative;
  c.format = job.format;
  c.network = ToString(job.network);
  c.title = job.record.title;
  c.picture = std::move(sprite);
  // A missing duration (0) leaves the creative's default of 15 seconds.
  if (job.record.durationSeconds > 0) c.seconds = job.record.durationSeconds;
  // A skip time of 3 allows closing after 3 seconds, and 0 at once. A negative one falls back to
  // the fixed delay, but no later than the advert's end: one of 2 seconds can be closed after 2 at
  // the latest.
  c.closableAfter =
      job.record.skipAfterSeconds >= 0 ? job.record.skipAfterSeconds : std::min(kClosableAfterSeconds, c.seconds);
  c.clickThrough = job.record.clickThrough;
  ad->record = job.record;
  Answer(id, {HouseAdOutcome::Loaded, std::move(ad), ""});
}

void HouseAdSource::Answer(int id, DesktopAdLoad answer) {
  auto it = jobs_.find(id);
  if (it == jobs_.end() || it->second->answered) return;
  Job& job = *it->second;
  // The job is only marked, not erased: this can run inside a callback of the job's own service,
  // and erasing would destroy that service in the middle of its call.
  job.answered = true;
  if (answer.outcome != HouseAdOutcome::Loaded && !answer.message.empty())
    answer.message = NameOf(job.format, job.network) + ": " + answer.message;
  // Taken out first, so that it runs at most once even if it asks for another load.
  std::function<void(DesktopAdLoad)> done = std::move(job.done);
  if (done) done(std::move(answer));
}

void HouseAdSource::Sweep() {
  std::erase_if(jobs_, [](const auto& entry) {
    const Job& job = *entry.second;
    // An answered job goes once its service has no request open, or when the client is gone and
    // none can complete.
    return job.answered && (!job.link.alive() || job.link.service->loading() == 0);
  });
  bool gone = false;
  // Only noted in the loop, because FailAll runs callbacks that may add jobs to the map being
  // walked. The jobs it fails are removed by the next Sweep.
  for (const auto& [id, job] : jobs_) gone = gone || job->link.client.expired();
  if (gone) FailAll("the game server client went away");
}

void HouseAdSource::FailAll(const std::string& why) {
  // The ids are collected first for the same reason. A load started by one of the callbacks is not
  // in the list and so is not failed with the others.
  std::vector<int> open;
  for (const auto& [id, job] : jobs_)
    if (!job->answered) open.push_back(id);
  for (int id : open) Answer(id, {HouseAdOutcome::Failed, nullptr, why});
}

void HouseAdSource::Impression(const DesktopAd& ad) {
  // Kept as a member because a link destroyed at the end of this call would cancel the impressions
  // just sent. It is made anew when its client has gone; if there is still none, the impression is
  // dropped.
  if (!reporter_ || !reporter_->alive()) reporter_ = std::make_unique<Link>(Connect());
  if (reporter_->alive()) reporter_->service->ReportImpression(ad.record);
}

}  // namespace pq

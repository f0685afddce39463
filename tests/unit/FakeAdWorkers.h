// Scripted advertising workers for tests: each load request takes the next scripted answer
// (succeed, fail, or stay pending), each show ends as scripted (reward earned and closed,
// closed early, failed to show, or left open for the test to drive the notices). They go
// through the real worker bases, so pacing, counting, freezing and the callback delay are
// the game's own.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ads/BannerWorkerBase.h"
#include "ads/InterstitialWorkerBase.h"
#include "ads/KoraAdsManager.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"
#include "ads/networks/NetworkSdks.h"
#include "ads/RewardWorkerBase.h"

namespace pqtest {

// Every process-wide piece of the advertising layer back to a fresh start: the networks'
// stand-ins and start scripts, the behaviour table, the desktop ad service's source and banner.
inline void ResetAdvertising() {
  pq::ResetNetworkSdks();
  pq::AdBehaviours::Reset();
  pq::DesktopAdService::Reset();
  pq::DesktopSdk::ResetScripts();
}

// While alive, a new advertising facade starts no network: the workers a test adopts are the
// only ones it has.
class NoNetworks {
 public:
  NoNetworks() { pq::KoraAdsManager::startsNetworks = false; }
  ~NoNetworks() { pq::KoraAdsManager::startsNetworks = true; }
  NoNetworks(const NoNetworks&) = delete;
  NoNetworks& operator=(const NoNetworks&) = delete;
};

struct AdScript {
  enum class Load { Succeed, Fail, Pending };
  enum class Show { Finish, CloseEarly, Fail, Open };
  std::deque<Load> loads;         // answers to the next load requests, in order
  Load thenLoad = Load::Succeed;  // once `loads` is used up
  Show show = Show::Finish;
  bool pacing = true;  // passed with every outcome
  int loadRequests = 0, shows = 0, hides = 0;
  std::vector<std::string>* log = nullptr;  // "show <name>", "hide <name>" when set
  std::string name;

  Load NextLoad() {
    ++loadRequests;
    if (loads.empty()) return thenLoad;
    Load l = loads.front();
    loads.pop_front();
    return l;
  }
  void Note(const std::string& what) {
    if (log) log->push_back(what + " " + name);
  }
};

// Answers a load request from the script, the way a network's notice would.
template <class Worker>
bool ScriptedPacing(Worker& w, AdScript& s) {
  if (!w.pq::AdsWorkerBase::Pacing()) return false;
  switch (s.NextLoad()) {
    case AdScript::Load::Succeed:
      w.LoadSuccess();
      break;
    case AdScript::Load::Fail:
      w.LoadFailure(s.pacing);
      break;
    case AdScript::Load::Pending:
      break;
  }
  return true;
}

class FakeBannerWorker : public pq::BannerWorkerBase {
 public:
  explicit FakeBannerWorker(std::string id = "banner", int32_t weight = 1) : BannerWorkerBase(std::move(id), weight) {}
  AdScript script;
  bool Pacing() override { return ScriptedPacing(*this, script); }
  void ShowAd() override {
    if (!isReady()) return;
    ++script.shows;
    script.Note("show");
  }
  void HideAd() override {
    ++script.hides;
    script.Note("hide");
  }
};

class FakeInterstitialWorker : public pq::InterstitialWorkerBase {
 public:
  explicit FakeInterstitialWorker(std::string id = "interstitial", int32_t weight = 1)
      : InterstitialWorkerBase(std::move(id), weight) {}
  AdScript script;
  bool Pacing() override { return ScriptedPacing(*this, script); }
  void ShowAd(pq::AdSuccess complete, pq::AdFailure fail) override {
    if (!isReady()) {
      if (fail) fail(pq::KoraAdError::NotReady);
      return;
    }
    StoreCallBacks(std::move(complete), std::move(fail));
    ++script.shows;
    script.Note("show");
    switch (script.show) {
      case AdScript::Show::Finish:
      case AdScript::Show::CloseEarly:
        AdDidClose(script.pacing);
        break;
      case AdScript::Show::Fail:
        ShowFailure(script.pacing);
        break;
      case AdScript::Show::Open:
        break;
    }
  }
};

class FakeRewardWorker : public pq::RewardWorkerBase {
 public:
  explicit FakeRewardWorker(std::string id = "reward", int32_t weight = 1) : RewardWorkerBase(std::move(id), weight) {}
  AdScript script;
  bool Pacing() override { return ScriptedPacing(*this, script); }
  void ShowAd(pq::AdSuccess success, pq::AdFailure fail) override {
    if (!isReady()) {
      if (fail) fail(pq::KoraAdError::NotReady);
      return;
    }
    StoreCallBacks(std::move(success), std::move(fail));
    ++script.shows;
    script.Note("show");
    switch (script.show) {
      case AdScript::Show::Finish:
        finish = true;
        AdDidClose(script.pacing);
        break;
      case AdScript::Show::CloseEarly:
        AdDidClose(script.pacing);
        break;
      case AdScript::Show::Fail:
        ShowFailure(script.pacing);
        break;
      case AdScript::Show::Open:
        break;
    }
  }
};

// Puts a worker into a manager's list as its SetUp would (delegate, host, first load).
template <class Manager, class Worker>
std::shared_ptr<Worker> Adopt(Manager& manager, std::shared_ptr<Worker> worker) {
  worker->statusDelegate = &manager;
  worker->host = manager.host;
  manager.workers.push_back(worker);
  worker->Pacing();
  return worker;
}

}  // namespace pqtest

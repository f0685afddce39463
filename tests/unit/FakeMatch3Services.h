// A stand-in for the root object's facade in the match-3, level-entry and result-popup
// tests: it records every call, answers at once, and has a few knobs for the other answers.
// Install it with Match3Services::Install and keep it alive while a retry popup it opened
// is on screen (that popup's Retry calls back into it). Also small set-up helpers the
// fixtures share.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameScreens.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/RectTransform.h"
#include "match3/Match3Services.h"
#include "ui/Popup.h"
#include "ui/UiKit.h"

namespace pqtest {

class FakeMatch3Services : public pq::Match3Services {
 public:
  std::shared_ptr<pq::UserManager> user = std::make_shared<pq::UserManager>();
  // Every call in order, as its name followed by its numeric arguments or prompt text.
  std::vector<std::string> calls;
  std::vector<int32_t> tips;  // the ShowSmallTip ids, in order

  bool startSucceeds = true;              // StartGame answers success; else it never answers
  std::array<int32_t, 2> reward{120, 7};  // what GetRewardByStar reports: coins, diamonds
  bool levelEndFails = false;             // GetRewardByStar and GetCheckIncreaseSteps fail instead
  int32_t doubled = 150;                  // what GetDoubleReward reports
  int32_t useReply = 1;                   // the remaining count GetUseProp reports
  bool increaseRefused = false;           // GetIncreaseSteps fails instead
  int networkFailures = 0;                // GetIncreaseSteps calls answered by the root's retry popup
  // GetRewardByStar and GetCheckIncreaseSteps calls lost as a dropped connection is: the
  // facade calls the failure, then keeps the call for its retry popup (here retryLevelEnd,
  // which the test runs as the player's Retry).
  int levelEndNetworkFailures = 0;
  std::function<void()> retryLevelEnd;

  std::shared_ptr<pq::UserManager> userManager() override { return user; }
  void GetPropsNum(std::function<void()> successCall, std::function<void()>) override {
    calls.push_back("GetPropsNum");
    if (successCall) successCall();
  }
  // The purchase as the server makes it: the price paid, one more of the prop.
  void GetBuyProp(int32_t id, int32_t type, std::function<void(int32_t)> successCall, std::function<void()>) override {
    calls.push_back("GetBuyProp " + std::to_string(id) + " " + std::to_string(type));
    user->diamondNum -= user->propPrice;
    user->allProp.props.push_back({id, 1});
    if (successCall) successCall(1);
  }
  void GetUseProp(int32_t propId, std::function<void(int32_t)> successCall) override {
    calls.push_back("GetUseProp " + std::to_string(propId));
    if (successCall) successCall(useReply);
  }
  void ShowSmallTip(int32_t tipId) override {
    calls.push_back("ShowSmallTip " + std::to_string(tipId));
    tips.push_back(tipId);
  }
  void ShowPrompt(const std::string& text, bool) override { calls.push_back("ShowPrompt " + text); }
  void StartGame(std::function<void()> successCall) override {
    calls.push_back("StartGame");
    if (startSucceeds && successCall) successCall();
  }
  // A reported win moves the player's level counter on, as the server does.
  void GetRewardByStar(int32_t level, int32_t starNum, std::function<void(std::array<int32_t, 2>)> successCall,
                       std::function<void()> failCall) override {
    calls.push_back("GetRewardByStar " + std::to_string(level) + " " + std::to_string(starNum));
    if (levelEndNetworkFailures > 0) {
      --levelEndNetworkFailures;
      retryLevelEnd = [this, level, starNum, successCall, failCall] {
        GetRewardByStar(level, starNum, successCall, failCall);
      };
      if (failCall) failCall();
      return;
    }
    if (levelEndFails) {
      if (failCall) failCall();
      return;
    }
    user->passLevel += 1;
    if (successCall) successCall(reward);
  }
  void GetDoubleReward(std::function<void(int32_t)> successCall) override {
    calls.push_back("GetDoubleReward");
    if (successCall) successCall(doubled);
  }
  void GetCheckIncreaseSteps(std::function<void()> successCall, std::function<void()> failCall) override {
    calls.push_back("GetCheckIncreaseSteps");
    if (levelEndNetworkFailures > 0) {
      --levelEndNetworkFailures;
      retryLevelEnd = [this, successCall, failCall] { GetCheckIncreaseSteps(successCall, failCall); };
      if (failCall) failCall();
      return;
    }
    if (levelEndFails) {
      if (failCall) failCall();
    } else if (successCall) {
      successCall();
    }
  }
  void GetIncreaseSteps(int32_t type, std::function<void()> successCall, std::function<void()> failCall) override {
    calls.push_back("GetIncreaseSteps " + std::to_string(type));
    if (networkFailures > 0) {
      // As the facade does: its retry popup, whose Retry repeats the call; no callback now.
      --networkFailures;
      pq::GameRoot::Instance->ShowRetryPopup(
          "Network Error", [this, type, successCall, failCall] { GetIncreaseSteps(type, successCall, failCall); },
          false);
    } else if (increaseRefused) {
      if (failCall) failCall();
    } else if (successCall) {
      successCall();
    }
  }

  // How many calls were `call` exactly, or `call` followed by more arguments:
  // Count("GetRewardByStar") counts every level and star count, Count("GetUseProp 10003") one prop.
  int Count(const std::string& call) const {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c == call || c.rfind(call + " ", 0) == 0; }));
  }
};

// A fresh assets folder `<temp>/<prefix><pid>` with an empty Levels folder and the game's
// configuration; the test removes it.
inline std::filesystem::path MakeLevelAssetsDir(const std::string& prefix) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Levels");
  std::ofstream(dir / "game_configuration.json")
      << R"({"numExtraMoves": 5, "numExtraTime": 15, "defaultTileScore": 10, "defaultZoomLevel": 1.2})";
  return dir;
}

// A root that never starts a session (its object stays inactive), sharing `user`, made
// GameRoot::Instance, with the game's screens. The engine owns its object; reset Instance
// before the engine goes.
inline pq::GameRoot* MakeIdleRoot(std::shared_ptr<pq::UserManager> user) {
  engine::GameObject* rootObject = engine::GameObject::Create("Root");
  rootObject->SetActive(false);
  rootObject->DontDestroyOnLoad();
  pq::GameRoot* root = rootObject->AddComponent<pq::GameRoot>();
  root->userManager = std::move(user);
  root->screens = pq::GameScreens();
  pq::GameRoot::Instance = root;
  return root;
}

// A plain full-screen popup under the shop's template path, for tests that only need it opened.
inline void RegisterShopPopupStandIn(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/ShopPopup", [](engine::GameObject* parent) {
    engine::GameObject* root = pq::uikit::Fill(engine::ui::CreateUiObject("ShopPopup", parent));
    root->AddComponent<pq::Popup>();
    return root;
  });
}

}  // namespace pqtest

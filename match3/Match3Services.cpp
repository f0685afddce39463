/*
 * Gives the match-3 scene one access point to the game's facade, with a replaceable implementation
 * behind it. Current hands out the object set by Install, or else a built-in forwarder that passes
 * each call on to GameRoot::Instance. The forwarder keeps no state and looks the root up on each
 * call, so a root that appears or goes later is noticed without new setup.
 */
#include "match3/Match3Services.h"

#include "core/GameRoot.h"

namespace pq {

namespace {

// The root object's facade and player state; does nothing while there is no root.
class RootServices : public Match3Services {
 public:
  std::shared_ptr<UserManager> userManager() override {
    return GameRoot::Instance ? GameRoot::Instance->userManager : nullptr;
  }
  // Without a root the callbacks are dropped uncalled, here and in the methods below, so a caller
  // must not count on one of them to finish its work.
  void GetPropsNum(std::function<void()> successCall, std::function<void()> failCall) override {
    if (GameRoot* root = GameRoot::Instance) root->GetPropsNum(std::move(successCall), std::move(failCall));
  }
  void GetBuyProp(int32_t id, int32_t type, std::function<void(int32_t)> successCall,
                  std::function<void()> failCall) override {
    if (GameRoot* root = GameRoot::Instance) root->GetBuyProp(id, type, std::move(successCall), std::move(failCall));
  }
  void GetUseProp(int32_t propId, std::function<void(int32_t)> successCall) override {
    if (GameRoot* root = GameRoot::Instance) root->GetUseProp(propId, std::move(successCall));
  }
  void ShowSmallTip(int32_t tipId) override {
    if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(tipId);
  }
  void ShowPrompt(const std::string& text, bool isQuit) override {
    if (GameRoot* root = GameRoot::Instance) root->ShowPrompt(text, isQuit);
  }
  void StartGame(std::function<void()> successCall) override {
    if (GameRoot* root = GameRoot::Instance) root->StartGame(std::move(successCall));
  }
  void GetRewardByStar(int32_t level, int32_t starNum, std::function<void(std::array<int32_t, 2>)> successCall,
                       std::function<void()> failCall) override {
    if (GameRoot* root = GameRoot::Instance)
      root->GetRewardByStar(level, starNum, std::move(successCall), std::move(failCall));
  }
  void GetDoubleReward(std::function<void(int32_t)> successCall) override {
    if (GameRoot* root = GameRoot::Instance) root->GetDoubleReward(std::move(successCall));
  }
  void GetCheckIncreaseSteps(std::function<void()> successCall, std::function<void()> failCall) override {
    if (GameRoot* root = GameRoot::Instance) root->GetCheckIncreaseSteps(std::move(successCall), std::move(failCall));
  }
  void GetIncreaseSteps(int32_t type, std::function<void()> successCall, std::function<void()> failCall) override {
    if (GameRoot* root = GameRoot::Instance) root->GetIncreaseSteps(type, std::move(successCall), std::move(failCall));
  }
};

// The static sits inside the function so that it is built on first use, whatever the order in
// which other files' statics start up.
std::shared_ptr<Match3Services>& Installed() {
  static std::shared_ptr<Match3Services> installed;
  return installed;
}

}  // namespace

Match3Services& Match3Services::Current() {
  static RootServices root;
  // The returned reference does not own the object. Install may destroy the previous services, so
  // fetch Current() anew instead of keeping it across an Install.
  if (auto& installed = Installed()) return *installed;
  return root;
}

void Match3Services::Install(std::shared_ptr<Match3Services> services) { Installed() = std::move(services); }

}  // namespace pq

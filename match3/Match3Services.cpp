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
};

std::shared_ptr<Match3Services>& Installed() {
  static std::shared_ptr<Match3Services> installed;
  return installed;
}

}  // namespace

Match3Services& Match3Services::Current() {
  static RootServices root;
  if (auto& installed = Installed()) return *installed;
  return root;
}

void Match3Services::Install(std::shared_ptr<Match3Services> services) { Installed() = std::move(services); }

}  // namespace pq

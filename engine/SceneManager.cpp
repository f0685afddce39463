/*
 * Records which scene to load next and returns an operation to watch; no builder runs here.
 */
#include "engine/SceneManager.h"

#include <stdexcept>

namespace engine {

void SceneManager::Register(const std::string& name, Builder builder) { builders_[name] = std::move(builder); }

void SceneManager::LoadScene(const std::string& name) { LoadSceneAsync(name); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!Has(name)) throw std::invalid_argument("no scene is registered under the name \"" + name + "\"");
  // A later request overwrites one still pending, and the earlier operation is let go here without
  // being marked done.
  pending_ = name;
  pendingOp_ = std::make_shared<AsyncOperation>();
  pendingOp_->progress = 0.5f;
  return pendingOp_;
}

const std::string& SceneManager::activeSceneName() const { return active_; }

}  // namespace engine

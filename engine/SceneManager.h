// Scenes are builders registered by name. Loading one (at the end of the current frame)
// destroys every object of the active scene except those kept across loads, then runs the
// builder, whose objects get their creation and enable steps at once and Start next frame.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/AsyncOperation.h"

namespace engine {

class Scene;

class SceneManager {
 public:
  using Builder = std::function<void()>;

  void Register(const std::string& name, Builder builder);
  bool Has(const std::string& name) const { return builders_.count(name) > 0; }
  // Replaces the active scene at the end of this frame. Unknown names throw std::invalid_argument.
  void LoadScene(const std::string& name);
  // The same, reported through an operation that is done once the new scene is built.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  const std::string& activeSceneName() const;

 private:
  friend class Engine;
  std::map<std::string, Builder> builders_;
  std::string pending_;
  std::shared_ptr<AsyncOperation> pendingOp_;
  std::string active_;
};

}  // namespace engine

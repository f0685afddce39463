// A loaded scene: a name and a hidden root whose children are the scene's top-level objects.
// The engine keeps two: the active scene and the one holding objects kept across loads.
#pragma once

#include <memory>
#include <string>

namespace engine {

class GameObject;

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  const std::string& name() const { return name_; }
  GameObject* root() const { return root_.get(); }

 private:
  friend class Engine;
  std::string name_;
  std::unique_ptr<GameObject> root_;
};

}  // namespace engine

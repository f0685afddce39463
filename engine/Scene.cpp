/*
 * Gives a scene its hidden root object, which points back to it.
 */
#include "engine/Scene.h"

#include "engine/GameObject.h"

namespace engine {

Scene::Scene(std::string name) : name_(std::move(name)) {
  root_.reset(new GameObject("<scene " + name_ + ">"));
  root_->sceneRoot_ = this;
}

Scene::~Scene() = default;

}  // namespace engine

/*
 * Starts the home scene load on creation, but checks its registration first: without it, only an
 * error is logged.
 */
#include "ui/Loading.h"

#include "engine/Engine.h"
#include "engine/Log.h"

namespace pq {

void Loading::Awake() {
  engine::SceneManager& scenes = engine::Engine::current().scenes();
  if (!scenes.Has("HomeScene")) {
    engine::Log::Error("Loading: the scene \"HomeScene\" is not registered");
    return;
  }
  scenes.LoadSceneAsync("HomeScene");
}

}  // namespace pq

// ResMgr: resources by path. A template (prefab, popup) is built fresh under the given parent
// each time; sprites and text assets are loaded and shared, and create nothing in the scene.
//   LoadRes<engine::GameObject>(path, parent)  -> a new copy of the template, or nullptr
//   LoadRes<SomeComponent>(path, parent)       -> that component of a new copy, or nullptr
//   LoadRes<engine::Sprite>(path, parent)      -> the shared sprite, or nullptr
//   LoadRes<TextAsset>(path)                   -> the text, or an empty optional
// The templates have no stored instance to hand out, so without a parent a component type
// is built at the top of the scene as well.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Sprite.h"
#include "framework/BaseManager.h"

namespace pq {

struct TextAsset {
  std::string text;
};

class ResMgr : public BaseManager<ResMgr> {
 public:
  template <class T>
  auto LoadRes(const std::string& name, engine::GameObject* parent = nullptr) {
    engine::Resources& res = engine::Engine::current().resources();
    if constexpr (std::is_same_v<T, engine::Sprite>) {
      return res.LoadSprite(name);
    } else if constexpr (std::is_same_v<T, TextAsset>) {
      auto text = res.LoadText(name);
      return text ? std::optional<TextAsset>(TextAsset{std::move(*text)}) : std::nullopt;
    } else if constexpr (std::is_same_v<T, engine::GameObject>) {
      return res.Instantiate(name, parent);
    } else {
      static_assert(std::is_base_of_v<engine::Component, T>, "LoadRes: unsupported resource type");
      engine::GameObject* copy = res.Instantiate(name, parent);
      return copy ? copy->GetComponent<T>() : static_cast<T*>(nullptr);
    }
  }

 private:
  friend class BaseManager<ResMgr>;
  ResMgr() = default;
};

}  // namespace pq

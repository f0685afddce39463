// GameObject: a named node of the scene tree with ordered children and components.
//
// Ownership: a scene owns its top-level objects, every object owns its children and its
// components. Objects are made with GameObject::Create and removed with Destroy, which takes
// effect at the end of the frame (handles die then). The tree may be changed from any
// update, routine or callback, except while ForEachChild walks that object's children:
// such a change is refused with std::logic_error (collect GetChildren() first).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Handle.h"
#include "engine/Transform.h"

namespace engine {

class Component;
class Scene;

class GameObject : public Object {
 public:
  // Creates an active object under `parent`, or at the top of the active scene.
  static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  Transform transform{this};

  Handle<GameObject> handle() { return MakeHandle(this); }

  // --- activity ---
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool on);

  // --- hierarchy ---
  // Parent as the game sees it: nullptr for a top-level object.
  GameObject* parent() const;
  // Moves this object under `newParent` (nullptr: top level of its scene) at `siblingIndex`
  // (-1: last). Local placement is kept.
  void SetParent(GameObject* newParent, int siblingIndex = -1);
  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  std::vector<GameObject*> GetChildren() const;
  void ForEachChild(const std::function<void(GameObject&)>& fn);
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Child by name, or by path "A/B/C" below this object (active or not).
  GameObject* FindChild(std::string_view path) const;
  // "Root/Child/Leaf" from the top of the scene.
  std::string Path() const;
  Scene* scene() const;
  bool IsChildOf(const GameObject* ancestor) const;
  // True when this object or one of its ancestors waits for deletion at the end of the frame.
  bool IsDestroyingInHierarchy() const;

  // --- components ---
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // --- lookup across the loaded scene and the objects kept across loads ---
  // The first active object named `name`, in tree order: the loaded scene first.
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  // Keeps this top-level object (with its subtree) across scene loads.
  void DontDestroyOnLoad();

  // Internal: the hidden root that holds a scene's top-level objects.
  bool isSceneRoot() const { return sceneRoot_ != nullptr; }

 private:
  friend class Engine;
  friend class Scene;
  friend class Component;
  explicit GameObject(std::string name) : name(std::move(name)) {}
  void Attach(Component* c);
  void PropagateActive(bool becameActive);
  void CheckNotWalked(const char* what) const;
  static GameObject* FindIn(GameObject* root, std::string_view name, bool activeOnly);

  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  GameObject* parent_ = nullptr;
  Scene* sceneRoot_ = nullptr;  // set only on a scene's hidden root
  bool activeSelf_ = true;
  int walking_ = 0;
};

// Marks an object or a component for destruction at the end of the frame.
void Destroy(GameObject* obj);
void Destroy(Component* comp);

}  // namespace engine

#include "engine/Component.h"

namespace engine {

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = owned.get();
  components_.push_back(std::move(owned));
  Attach(raw);
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (!c->IsDestroying())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (const auto& ch : children_)
    if (auto* t = ch->template GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* g = this; g; g = g->parent())
    if (auto* t = g->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::function<void(const GameObject&)> walk = [&](const GameObject& g) {
    if (!includeInactive && !g.activeSelf()) return;
    for (const auto& c : g.components_)
      if (!c->IsDestroying())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& ch : g.children_) walk(*ch);
  };
  if (includeInactive || activeInHierarchy()) walk(*this);
  return out;
}

}  // namespace engine

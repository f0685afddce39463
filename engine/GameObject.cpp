/*
 * Keeps the scene tree consistent while objects are created, moved, searched and torn down. A
 * parent owns its children through the unique_ptrs in children_, and parent_ is the raw link back
 * up, so a move has to change both. Following parent_ upward ends at a scene's hidden root, which
 * parent() filters out and scene() uses to name the scene. SetActive and SetParent compare
 * activeInHierarchy() before and after their change and tell the Engine only when the result
 * differs.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Scene.h"

namespace engine {

GameObject* GameObject::Create(std::string name, GameObject* parent) {
  Engine& engine = Engine::current();
  GameObject* holder = parent ? parent : engine.activeScene()->root();
  // Checked before anything is allocated, because push_back may reallocate children_ under a
  // running ForEachChild loop.
  holder->CheckNotWalked("add a child to");
  // The constructor is private, so std::make_unique could not call it.
  auto obj = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* raw = obj.get();
  raw->parent_ = holder;
  holder->children_.push_back(std::move(obj));
  return raw;
}

GameObject::~GameObject() {
  // Children and components go first, while this object is still whole.
  children_.clear();
  // Left to implicit destruction, components_ would go before children_, since members die in
  // reverse order of declaration.
  components_.clear();
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (!g->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool on) {
  if (on == activeSelf_) return;
  // Read before the flag changes. Under an inactive parent the result is false both before and
  // after, so only the flag is stored and no callback runs.
  bool wasActive = activeInHierarchy();
  activeSelf_ = on;
  bool nowActive = activeInHierarchy();
  if (wasActive == nowActive || !Engine::exists()) return;
  if (nowActive)
    Engine::current().OnActivated(*this);
  else
    Engine::current().OnDeactivated(*this);
}

GameObject* GameObject::parent() const { return parent_ && !parent_->isSceneRoot() ? parent_ : nullptr; }

Scene* GameObject::scene() const {
  const GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g->sceneRoot_;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
  // Starts at the parent, so an object is not its own child. The scene's hidden root does count as
  // an ancestor.
  for (const GameObject* g = parent_; g; g = g->parent_)
    if (g == ancestor) return true;
  return false;
}

bool GameObject::IsDestroyingInHierarchy() const {
  // Looks at each ancestor's flag too, so a child of a marked object counts even when its own flag
  // is not set.
  for (const GameObject* g = this; g; g = g->parent_)
    if (g->IsDestroying()) return true;
  return false;
}

void GameObject::CheckNotWalked(const char* what) const {
  if (walking_ > 0)
    throw std::logic_error("cannot " + std::string(what) + " '" + name +
                           "' while ForEachChild walks its children; collect GetChildren() first and "
                           "change the tree after the walk");
}

void GameObject::SetParent(GameObject* newParent, int siblingIndex) {
  if (isSceneRoot()) throw std::logic_error("a scene root cannot be moved");
  GameObject* target = newParent;
  if (!target) {
    Scene* s = scene();
    target = s ? s->root() : Engine::current().activeScene()->root();
  }
  // IsChildOf leaves out the object itself, hence the separate test. A cycle would cut the subtree
  // off from its scene root, and upward walks through it would not end.
  if (target == this || target->IsChildOf(this))
    throw std::logic_error("cannot make '" + name + "' a child of itself or of its own descendant '" + target->name +
                           "'");
  bool wasActive = activeInHierarchy();
  GameObject* old = parent_;
  // Both lists are checked before either is touched, so a refused move leaves the tree as it was.
  old->CheckNotWalked("move a child out of");
  target->CheckNotWalked("move a child into");
  auto it = std::find_if(old->children_.begin(), old->children_.end(), [&](auto& c) { return c.get() == this; });
  // Ownership is taken out first; erasing a filled slot would delete this object in the middle of
  // its own method.
  std::unique_ptr<GameObject> self = std::move(*it);
  old->children_.erase(it);
  parent_ = target;
  // Counted after the removal, so within one parent the index refers to the list without this
  // object. With A, B, C, moving A to 1 gives B, A, C; -1 or 7 gives B, C, A.
  int n = static_cast<int>(target->children_.size());
  int at = siblingIndex < 0 || siblingIndex > n ? n : siblingIndex;
  target->children_.insert(target->children_.begin() + at, std::move(self));
  bool nowActive = activeInHierarchy();
  if (wasActive != nowActive && Engine::exists()) {
    if (nowActive)
      Engine::current().OnActivated(*this);
    else
      Engine::current().OnDeactivated(*this);
  }
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index].get();
}

// The result is a snapshot of non-owning pointers in sibling order, so the tree can change while a
// caller loops over it. Children already marked for destruction are included.
std::vector<GameObject*> GameObject::GetChildren() const {
  std::vector<GameObject*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

void GameObject::ForEachChild(const std::function<void(GameObject&)>& fn) {
  // A counter rather than a flag, so that nested walks over the same object work. Done lowers it
  // even when fn throws; otherwise this object's children would stay locked for good.
  ++walking_;
  struct Done {
    int& w;
    ~Done() { --w; }
  } done{walking_};
  for (auto& c : children_) fn(*c);
}

int GameObject::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::SetSiblingIndex(int index) {
  if (!parent_) return;
  parent_->CheckNotWalked("reorder the children of");
  auto& sib = parent_->children_;
  int from = GetSiblingIndex();
  // This object is in the list itself, so the upper bound is at least 0 and clamp gets a valid
  // range.
  int to = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (from == to) return;
  std::unique_ptr<GameObject> self = std::move(sib[from]);
  sib.erase(sib.begin() + from);
  // After the erase, `to` is the final position: with A, B, C, moving A to 2 leaves B, C and
  // inserts at the end, giving B, C, A.
  sib.insert(sib.begin() + to, std::move(self));
}

void GameObject::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()) - 1);
}

// Takes one path segment per pass. "A/B" first matches "A", leaves "B", then finds no slash and
// stops there. The first sibling with a matching name is followed without going back to try a
// later one of the same name. An empty path yields nullptr.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : at->children_)
      if (!c->IsDestroying() && c->name == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return at == this ? nullptr : const_cast<GameObject*>(at);
}

std::string GameObject::Path() const {
  std::string out = name;
  for (const GameObject* g = parent(); g; g = g->parent()) out = g->name + "/" + out;
  return out;
}

// Depth first, testing a child before its subtree; `root` itself is not tested. Checking
// activeSelf_ is enough, because the walk does not enter the subtree of an inactive child.
GameObject* GameObject::FindIn(GameObject* root, std::string_view name, bool activeOnly) {
  for (auto& c : root->children_) {
    if (c->IsDestroying() || (activeOnly && !c->activeSelf_)) continue;
    if (c->name == name) return c.get();
    if (GameObject* found = FindIn(c.get(), name, activeOnly)) return found;
  }
  return nullptr;
}

GameObject* GameObject::Find(std::string_view name) {
  Engine& e = Engine::current();
  if (GameObject* g = FindIn(e.activeScene()->root(), name, true)) return g;
  return FindIn(e.persistentScene()->root(), name, true);
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  // A std::function, so that the lambda can call itself. It visits in the same order as FindIn,
  // and goes on below a match, so a tagged parent comes before its tagged children.
  std::function<void(GameObject*)> walk = [&](GameObject* g) {
    for (auto& c : g->children_) {
      if (c->IsDestroying() || !c->activeSelf_) continue;
      if (c->tag == tag) out.push_back(c.get());
      walk(c.get());
    }
  };
  Engine& e = Engine::current();
  walk(e.activeScene()->root());
  walk(e.persistentScene()->root());
  return out;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

void GameObject::DontDestroyOnLoad() {
  GameObject* top = this;
  while (top->parent()) top = top->parent();
  Engine& e = Engine::current();
  if (top->scene() == e.persistentScene()) return;
  // Also runs SetParent's walk checks on the current scene's root before the links are changed by
  // hand below.
  top->SetParent(nullptr);  // top level of its own scene first, then across
  GameObject* holder = e.persistentScene()->root();
  auto& from = top->parent_->children_;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& c) { return c.get() == top; });
  std::unique_ptr<GameObject> self = std::move(*it);
  from.erase(it);
  // From here the parent chain ends at the persistent root, so scene() gives the persistent scene
  // for the whole subtree.
  top->parent_ = holder;
  holder->children_.push_back(std::move(self));
}

void GameObject::Attach(Component* c) {
  // The owner is set before the Engine hears of the component. AddComponent constructs the
  // component earlier, so its constructor still runs without an owner.
  c->gameObject_ = this;
  if (Engine::exists()) Engine::current().ComponentAdded(*c);
}

void Destroy(GameObject* obj) {
  // A second Destroy on the same object does nothing, and a scene's hidden root is left alone.
  if (!obj || obj->IsDestroying() || obj->isSceneRoot()) return;
  Engine::current().MarkForDestroy(obj);
}

void Destroy(Component* comp) {
  if (!comp || comp->IsDestroying()) return;
  Engine::current().MarkForDestroy(comp);
}

}  // namespace engine

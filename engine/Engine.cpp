/*
 * Runs the frame, delivers the lifecycle callbacks and drives the routines. Step collects the
 * components of both scenes into walk_, and its raw pointers serve Start, Update and LateUpdate,
 * so destruction only marks objects and DestroyPending deletes them near the end of the frame. The
 * flags awoken_, started_ and enabledCalled_ record what a component has been told; each is
 * changed before the callback runs, so a nested call does not deliver it twice. Routines live as
 * tasks in tasks_, which ResumeRoutines visits twice a frame and then clears of dead entries.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/TweenManager.h"

namespace engine {
namespace {
// Set in the constructor and cleared last in the destructor, so callbacks run during teardown can
// still reach Engine::current().
Engine* g_current = nullptr;

// Lifecycle callbacks are game code: a failure is logged and the frame goes on.
template <class Fn>
void Guarded(Component& c, const char* step, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string(step) + " of " + c.TypeName() + " on '" + (c.gameObject() ? c.gameObject()->name : "?") +
               "' failed: " + e.what());
  }
}
}  // namespace

// These three clocks give 0 without an Engine, where Engine::current() would throw.
uint64_t RoutineClockFrame() { return g_current ? g_current->time().frameCount : 0; }
double RoutineClockGame() { return g_current ? g_current->time().time : 0; }
double RoutineClockReal() { return g_current ? g_current->time().unscaledTime : 0; }

// Hooks the lifecycle methods need without making them public.
struct LifecycleAccess {
  static void Awake(Component& c) { c.Awake(); }
  static void OnEnable(Component& c) { c.OnEnable(); }
  static void Start(Component& c) { c.Start(); }
  static void Update(Component& c, const Time& t) { c.Update(t); }
  static void LateUpdate(Component& c, const Time& t) { c.LateUpdate(t); }
  static void OnDisable(Component& c) { c.OnDisable(); }
  static void OnDestroy(Component& c) { c.OnDestroy(); }
  static void OnApplicationPause(Component& c, bool paused) { c.OnApplicationPause(paused); }
};

// One started routine. A stopped task is only marked dead and stays in tasks_ until ResumeRoutines
// erases it; `running` tells the stop methods that the coroutine is executing, so its frame must
// not be destroyed yet.
struct Engine::Task {
  RoutineId id;
  Component* owner;
  Routine::handle_type root;
  bool running = false;
  bool dead = false;
};

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      random_(options_.seed ? options_.seed : std::random_device{}()),
      tweens_(std::make_unique<TweenManager>()),
      input_(std::make_unique<Input>()) {
  // A throw here means ~Engine does not run for this object, so the Engine already installed stays
  // current.
  if (g_current) throw std::logic_error("only one Engine may exist at a time");
  g_current = this;
  resources_.SetAssetsDir(options_.assetsDir.empty() ? std::filesystem::path(PQ_ASSETS_DIR) : options_.assetsDir);
  active_ = std::make_unique<Scene>("");
  persistent_ = std::make_unique<Scene>("DontDestroyOnLoad");
}

Engine::~Engine() {
  // Teardown comes first, so OnDisable and OnDestroy still find the tweens, input and both scenes
  // in place.
  TearDown(*active_->root());
  TearDown(*persistent_->root());
  for (auto& t : tasks_)
    if (!t->dead && t->root) t->root.destroy();
  tasks_.clear();
  active_.reset();
  persistent_.reset();
  g_current = nullptr;
}

Engine& Engine::current() {
  if (!g_current) throw std::logic_error("no Engine exists; create one first");
  return *g_current;
}

bool Engine::exists() { return g_current != nullptr; }

void Engine::AddPoller(Poller* poller) { pollers_.push_back(poller); }
void Engine::RemovePoller(Poller* poller) { std::erase(pollers_, poller); }
bool Engine::pollersBusy() const {
  return std::any_of(pollers_.begin(), pollers_.end(), [](Poller* p) { return p->busy(); });
}

// ---------------------------------------------------------------- frame loop

void Engine::Step(double realDelta) {
  time_.unscaledDeltaTime = realDelta;
  time_.unscaledTime += realDelta;
  time_.timeScale = timeScale_;
  time_.deltaTime = realDelta * timeScale_;
  time_.time += time_.deltaTime;
  ++time_.frameCount;

  // A copy, so a callback that adds or removes a poller does not invalidate the loop.
  auto pollers = pollers_;
  for (Poller* p : pollers) p->Poll(0);
  resources_.CompletePending();
  input_->Dispatch(time_);
  RunUpdates();
  ResumeRoutines(false);
  tweens_->Advance(time_);
  for (Component* c : walk_)
    if (c->isActiveAndEnabled()) Guarded(*c, "LateUpdate", [&] { LifecycleAccess::LateUpdate(*c, time_); });
  if (render_) render_();
  ResumeRoutines(true);
  DestroyPending();
  LoadPendingScene();
}

bool Engine::Advance(double gameSeconds, const std::function<bool()>& stop) {
  // The 1e-9 in the loop condition absorbs rounding: 60 steps of 1/60 may add up to slightly under
  // 1, and one second should not take a 61st frame.
  double passed = 0;
  do {
    // With replies in flight, give them real time to arrive, as a real frame would.
    if (pollersBusy()) {
      auto pollers = pollers_;
      for (Poller* p : pollers) p->Poll(options_.fixedStep);
    }
    Step(options_.fixedStep);
    // At time scale 0 deltaTime is 0, and counting it would keep the loop from ending.
    passed += time_.timeScale == 0 ? time_.unscaledDeltaTime : time_.deltaTime;
    if (stop && stop()) return false;
    if (quitRequested_) return false;
  } while (passed < gameSeconds - 1e-9);
  return true;
}

// Depth first, an object's components before its children's, which sets the order of Start and
// Update. An inactive or destroying child drops out with its whole subtree. The flags of obj
// itself are not tested; the outside callers pass scene roots.
void Engine::Collect(GameObject& obj, std::vector<Component*>& out) {
  for (auto& c : obj.components_)
    if (c->enabled_ && !c->IsDestroying()) out.push_back(c.get());
  for (auto& child : obj.children_)
    if (child->activeSelf_ && !child->IsDestroying()) Collect(*child, out);
}

void Engine::SetApplicationPaused(bool paused) {
  if (paused == applicationPaused_) return;
  applicationPaused_ = paused;
  // A list of its own: this may come between frames or from inside one.
  std::vector<Component*> heard;
  Collect(*active_->root(), heard);
  Collect(*persistent_->root(), heard);
  // Tested again here because an earlier listener may have disabled or destroyed a later one.
  for (Component* c : heard)
    if (c->awoken_ && c->isActiveAndEnabled())
      Guarded(*c, "OnApplicationPause", [&] { LifecycleAccess::OnApplicationPause(*c, paused); });
}

int Engine::AddDeepLinkListener(DeepLinkListener listener) {
  int id = nextDeepLinkListener_++;
  deepLinkListeners_.emplace_back(id, std::move(listener));
  return id;
}

void Engine::RemoveDeepLinkListener(int id) {
  std::erase_if(deepLinkListeners_, [id](const auto& entry) { return entry.first == id; });
}

void Engine::ActivateDeepLink(const std::string& url) {
  // Stored before the listeners run, so one that reads absoluteURL() sees the new link.
  absoluteURL_ = url;
  // A copy: a listener may add or remove listeners while it hears the link.
  auto listeners = deepLinkListeners_;
  for (auto& [id, listener] : listeners) {
    // Caught per listener, so the remaining ones still hear the link after a failure.
    try {
      listener(url);
    } catch (const std::exception& e) {
      Log::Error(std::string("a deep-link listener failed: ") + e.what());
    }
  }
}

void Engine::RunUpdates() {
  walk_.clear();
  Collect(*active_->root(), walk_);
  Collect(*persistent_->root(), walk_);
  // A full pass of its own, so an Update can count on the Start of other components that were
  // ready. One that was inactive when its turn came gets neither Start nor Update in this frame.
  for (Component* c : walk_)
    if (!c->started_ && c->awoken_ && c->isActiveAndEnabled()) {
      c->started_ = true;
      Guarded(*c, "Start", [&] { LifecycleAccess::Start(*c); });
    }
  for (Component* c : walk_)
    if (c->started_ && c->isActiveAndEnabled()) Guarded(*c, "Update", [&] { LifecycleAccess::Update(*c, time_); });
}

// ---------------------------------------------------------------- activation

void Engine::ComponentAdded(Component& c) {
  if (building_ > 0) {
    // The life token lets EndBuild see that a component was deleted before the build ended.
    pendingAwake_.emplace_back(&c, c.life_);
    return;
  }
  if (c.gameObject()->activeInHierarchy()) {
    c.awoken_ = true;
    Guarded(c, "Awake", [&] { LifecycleAccess::Awake(c); });
    // All conditions are tested after Awake, which may have disabled or destroyed the component,
    // switched its object off, or already caused OnEnable by toggling SetEnabled.
    if (c.enabled_ && !c.IsDestroying() && !c.enabledCalled_ && c.gameObject()->activeInHierarchy()) {
      c.enabledCalled_ = true;
      Guarded(c, "OnEnable", [&] { LifecycleAccess::OnEnable(c); });
    }
  }
}

void Engine::EndBuild() {
  if (--building_ > 0) return;
  // Taken out first, because an Awake may open a BuildScope of its own, whose end then drains a
  // fresh list. building_ is 0 by now, so ComponentAdded wakes components at once. One queued both
  // here and by OnActivated is woken once, thanks to awoken_.
  auto pending = std::move(pendingAwake_);
  pendingAwake_.clear();
  for (auto& [c, life] : pending)
    if (life->alive && !c->awoken_ && c->gameObject()->activeInHierarchy()) ComponentAdded(*c);
}

// Wakes and enables parents before children. The active state is read again before each step,
// since any callback may switch the object off.
void Engine::OnActivated(GameObject& obj) {
  if (building_ > 0) {
    for (auto& c : obj.components_) pendingAwake_.emplace_back(c.get(), c->life_);
  } else {
    // Index loops: a callback may add components or children to this very object.
    for (size_t i = 0; i < obj.components_.size(); ++i) {
      Component& c = *obj.components_[i];
      if (c.IsDestroying() || !obj.activeInHierarchy()) continue;
      if (!c.awoken_) {
        c.awoken_ = true;
        Guarded(c, "Awake", [&] { LifecycleAccess::Awake(c); });
      }
      if (c.enabled_ && !c.enabledCalled_ && obj.activeInHierarchy()) {
        c.enabledCalled_ = true;
        Guarded(c, "OnEnable", [&] { LifecycleAccess::OnEnable(c); });
      }
    }
  }
  for (size_t i = 0; i < obj.children_.size(); ++i) {
    GameObject& child = *obj.children_[i];
    if (child.activeSelf_ && obj.activeInHierarchy()) OnActivated(child);
  }
}

void Engine::OnDeactivated(GameObject& obj) {
  for (size_t i = 0; i < obj.components_.size(); ++i) {
    Component& c = *obj.components_[i];
    StopRoutines(&c);
    if (c.enabledCalled_) {
      c.enabledCalled_ = false;
      Guarded(c, "OnDisable", [&] { LifecycleAccess::OnDisable(c); });
    }
  }
  // A child that is off by itself was inactive already, so its subtree has nothing to be told.
  for (size_t i = 0; i < obj.children_.size(); ++i)
    if (obj.children_[i]->activeSelf_) OnDeactivated(*obj.children_[i]);
}

void Engine::EnableComponent(Component& c) {
  // On an inactive object only the flag has changed; OnActivated delivers OnEnable later.
  if (!c.gameObject()->activeInHierarchy() || c.IsDestroying()) return;
  if (!c.awoken_) {
    // Gives Awake and then OnEnable, or queues the component while a build is running.
    ComponentAdded(c);
    return;
  }
  if (!c.enabledCalled_) {
    c.enabledCalled_ = true;
    Guarded(c, "OnEnable", [&] { LifecycleAccess::OnEnable(c); });
  }
}

void Engine::DisableComponent(Component& c) {
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    Guarded(c, "OnDisable", [&] { LifecycleAccess::OnDisable(c); });
  }
}

// ---------------------------------------------------------------- destruction

void Engine::MarkForDestroy(Object* obj) {
  obj->destroying_ = true;
  // The raw pointer may dangle by the time the queue is read; the token tells. An object queued
  // twice is therefore deleted once.
  pendingDestroy_.emplace_back(obj, obj->life_);
}

void Engine::TearDown(GameObject& obj) {
  // Disable the whole subtree first, then destroy it, parents before children.
  std::vector<GameObject*> order;
  std::function<void(GameObject&)> gather = [&](GameObject& g) {
    order.push_back(&g);
    for (auto& ch : g.children_) gather(*ch);
  };
  gather(obj);
  // Two passes over the gathered list: when the first OnDestroy runs, the components gathered here
  // have had their OnDisable, and the objects are still allocated.
  for (GameObject* g : order) {
    g->destroying_ = true;
    for (auto& c : g->components_) {
      StopRoutines(c.get());
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        Guarded(*c, "OnDisable", [&] { LifecycleAccess::OnDisable(*c); });
      }
    }
  }
  for (GameObject* g : order) {
    for (auto& c : g->components_) {
      c->destroying_ = true;
      if (c->awoken_) {
        c->awoken_ = false;
        Guarded(*c, "OnDestroy", [&] { LifecycleAccess::OnDestroy(*c); });
      }
      StopRoutines(c.get());  // OnDestroy may have started one
    }
    // After the callbacks, so tweens that they started on this object go too.
    tweens_->KillTarget(g);
  }
}

void Engine::DestroyNow(GameObject& obj) {
  TearDown(obj);
  GameObject* holder = obj.parent_;
  auto& sib = holder->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [&](auto& c) { return c.get() == &obj; });
  if (it != sib.end()) {
    // Moved out before the erase, so the destructor runs at the end of this block, when the
    // parent's list is consistent again.
    std::unique_ptr<GameObject> dying = std::move(*it);
    sib.erase(it);
  }
}

void Engine::DestroyComponentNow(Component& c) {
  StopRoutines(&c);
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    Guarded(c, "OnDisable", [&] { LifecycleAccess::OnDisable(c); });
  }
  if (c.awoken_) {
    c.awoken_ = false;
    Guarded(c, "OnDestroy", [&] { LifecycleAccess::OnDestroy(c); });
  }
  StopRoutines(&c);
  auto& list = c.gameObject()->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
  if (it != list.end()) {
    std::unique_ptr<Component> dying = std::move(*it);
    list.erase(it);
  }
}

void Engine::DestroyPending() {
  // OnDestroy may destroy more; keep going until nothing is left.
  while (!pendingDestroy_.empty()) {
    // Callbacks append to pendingDestroy_, which would invalidate a loop over it; what they add
    // forms the next batch.
    auto batch = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& [obj, life] : batch) {
      if (!life->alive) continue;  // already gone with an ancestor
      if (auto* g = dynamic_cast<GameObject*>(obj))
        DestroyNow(*g);
      else if (auto* c = dynamic_cast<Component*>(obj))
        DestroyComponentNow(*c);
    }
  }
}

void Engine::LoadPendingScene() {
  if (scenes_.pending_.empty()) return;
  // Name and operation are taken out before any game code runs, so a load requested by the new
  // scene's builder is kept for the next frame.
  std::string name = std::move(scenes_.pending_);
  scenes_.pending_.clear();
  auto op = std::move(scenes_.pendingOp_);
  TearDown(*active_->root());
  active_ = std::make_unique<Scene>(name);
  scenes_.active_ = name;
  {
    // Closes before DestroyPending, so the new components are awake by then. An unknown name makes
    // at() throw, which is logged and leaves an empty scene.
    BuildScope scope;
    try {
      scenes_.builders_.at(name)();
    } catch (const std::exception& e) {
      Log::Error("building the scene \"" + name + "\" failed: " + e.what());
    }
  }
  DestroyPending();
  if (op) {
    op->progress = 1;
    // Reported only after the new scene has been woken and objects marked meanwhile are gone.
    op->isDone = true;
    if (op->completed) op->completed();
  }
}

// ---------------------------------------------------------------- routines

RoutineId Engine::StartRoutine(Component* owner, Routine routine) {
  if (!routine.valid()) return 0;
  if (!owner->gameObject() || !owner->gameObject()->activeInHierarchy() || owner->IsDestroying()) {
    Log::Warning(std::string("a routine cannot start on the inactive object '") +
                 (owner->gameObject() ? owner->gameObject()->name : "?") + "'");
    return 0;
  }
  auto task = std::make_unique<Task>();
  task->id = nextRoutine_++;
  task->owner = owner;
  task->root = routine.release();
  // Stays valid while the routine runs, even if it starts others and tasks_ grows, because the
  // vector holds pointers to tasks.
  Task& t = *task;
  tasks_.push_back(std::move(task));
  Resume(t);  // runs at once up to its first wait
  return t.id;
}

void Engine::Resume(Task& task) {
  // A routine waiting on a nested one is continued at the innermost, the end of the child chain.
  auto leaf = task.root;
  while (leaf.promise().child) leaf = leaf.promise().child;
  task.running = true;
  leaf.resume();
  task.running = false;
  if (!task.dead && task.root.done()) {
    if (auto err = task.root.promise().error) {
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& e) {
        Log::Error("a routine on '" + task.owner->gameObject()->name + "' failed: " + e.what());
      } catch (...) {
        Log::Error("a routine on '" + task.owner->gameObject()->name + "' failed");
      }
    }
    task.dead = true;
  }
  // Also frees a routine that was stopped from inside its own body, which the stop methods could
  // only mark dead.
  if (task.dead && task.root) {
    task.root.destroy();
    task.root = {};
  }
}

bool Engine::Ready(Routine::promise_type& p, bool endOfFrame) const {
  if (endOfFrame) return p.wait == Routine::Wait::EndOfFrame;
  // A wait needs a frame later than the one in `since`: with since = 10 it can pass in frame 11 at
  // the earliest, even for a time of 0.
  bool later = p.since < time_.frameCount;
  switch (p.wait) {
    case Routine::Wait::NextFrame:
      return later;
    case Routine::Wait::GameTime:
      return later && time_.time >= p.until - 1e-9;
    case Routine::Wait::RealTime:
      return later && time_.unscaledTime >= p.until - 1e-9;
    case Routine::Wait::Until:
      // A missing predicate counts as true.
      return later && (!p.predicate || p.predicate());
    case Routine::Wait::None:
      return true;
    default:
      // End-of-frame waits land here in the normal pass and are left for the second one.
      return false;
  }
}

void Engine::ResumeRoutines(bool endOfFrame) {
  size_t count = tasks_.size();  // routines started during this pass wait for the next one
  for (size_t i = 0; i < count; ++i) {
    // Indexing keeps working while tasks_ grows; entries are erased only after the loop.
    Task& t = *tasks_[i];
    if (t.dead) continue;
    auto leaf = t.root;
    while (leaf.promise().child) leaf = leaf.promise().child;
    bool ready = false;
    try {
      ready = Ready(leaf.promise(), endOfFrame);
    } catch (const std::exception& e) {
      Log::Error(std::string("a routine's wait condition failed: ") + e.what());
      // A condition that throws ends its routine, or it would fail again each frame.
      StopRoutine(t.owner, t.id);
      continue;
    }
    if (ready) Resume(t);
  }
  std::erase_if(tasks_, [](const std::unique_ptr<Task>& t) { return t->dead; });
}

void Engine::StopRoutine(Component* owner, RoutineId id) {
  for (auto& t : tasks_)
    if (t->id == id && t->owner == owner && !t->dead) {
      t->dead = true;
      // A coroutine may stop itself, and destroying a frame that is executing is undefined; Resume
      // destroys it once control returns.
      if (!t->running && t->root) {
        t->root.destroy();
        t->root = {};
      }
    }
}

void Engine::StopRoutines(Component* owner) {
  for (auto& t : tasks_)
    if (t->owner == owner && !t->dead) {
      t->dead = true;
      if (!t->running && t->root) {
        t->root.destroy();
        t->root = {};
      }
    }
}

size_t Engine::routineCount() const {
  // Dead tasks can linger in tasks_ until the next pass, so its size would count too many.
  return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](auto& t) { return !t->dead; }));
}

}  // namespace engine

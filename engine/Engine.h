// Engine: the frame loop and the services every scene object reaches. One Engine exists at
// a time (Engine::current()); making one installs it, destroying it tears the scenes down.
//
// One frame (Step), in order:
//   1. time is read once: game time advances by dt × timeScale, real time by dt
//   2. pollers run (network replies, native callbacks): their callbacks run here
//   3. pointer input is dispatched to the topmost element that takes it
//   4. Start() of components that have not started, then Update() of every active one
//   5. routines waiting for the next frame, game time, real time or a condition resume
//   6. tweens advance
//   7. LateUpdate()
//   8. the frame is drawn (when a renderer is attached)
//   9. routines waiting for the end of the frame resume
//  10. destroyed objects are deleted (OnDisable, OnDestroy, handles die), then a
//      requested scene load replaces the active scene
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/SceneManager.h"
#include "engine/ScreenInfo.h"
#include "engine/Time.h"

namespace engine {

class Component;
class GameObject;
class Scene;
class TweenManager;
class Input;

struct EngineOptions {
  double fixedStep = 1.0 / 60.0;  // seconds per frame in headless runs
  uint64_t seed = 0;              // 0: a random seed
  std::filesystem::path assetsDir;
};

// Something outside the frame loop (HTTP client, native helper) that is polled once per
// frame. `busy()` says that work is in flight: a headless run then paces its frames in
// real time so that replies arrive within the game time they would take in a real run.
class Poller {
 public:
  virtual ~Poller() = default;
  // May block up to maxWaitSeconds for work to complete.
  virtual void Poll(double maxWaitSeconds) = 0;
  virtual bool busy() const = 0;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static bool exists();

  // Runs one frame of `realDelta` seconds.
  void Step(double realDelta);
  // Runs frames of the fixed step until `gameSeconds` of game time have passed, or
  // until `stop()` is true (checked after each frame). Returns false on stop. Frames run while
  // game time stands still (time scale 0, as under a full-screen advert) count their real time,
  // so that what runs on real time then still moves on. At least one frame runs.
  bool Advance(double gameSeconds, const std::function<bool()>& stop = nullptr);

  const Time& time() const { return time_; }
  double timeScale() const { return timeScale_; }
  // Takes effect from the next frame, so every part of a frame sees one clock.
  void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
  double fixedStep() const { return options_.fixedStep; }

  SceneManager& scenes() { return scenes_; }
  Resources& resources() { return resources_; }
  Random& random() { return random_; }
  TweenManager& tweens() { return *tweens_; }
  Input& input() { return *input_; }

  Scene* activeScene() const { return active_.get(); }
  Scene* persistentScene() const { return persistent_.get(); }

  void AddPoller(Poller* poller);
  void RemovePoller(Poller* poller);
  bool pollersBusy() const;

  // Drawing hook of a backend; called at step 8 of the frame.
  void SetRenderer(std::function<void()> render) { render_ = std::move(render); }
  // Where the picture is on the display; the window backend sets it when the window opens,
  // moves or changes size, and resets it when the window closes.
  void SetScreen(const ScreenInfo& screen) { screen_ = screen; }
  const ScreenInfo& screen() const { return screen_; }

  void RequestQuit(int exitCode = 0) {
    quitRequested_ = true;
    exitCode_ = exitCode;
  }
  bool quitRequested() const { return quitRequested_; }
  int exitCode() const { return exitCode_; }

  // The application going to the background (true) or coming back (false), as a phone reports
  // it: every enabled component of an active object hears OnApplicationPause, once per change.
  // The desktop window raises it when minimised or restored; headless runs through the
  // automation command "pause", tests by calling it.
  void SetApplicationPaused(bool paused);
  bool applicationPaused() const { return applicationPaused_; }

  // Deep links. absoluteURL is the link the application was started with ("" without one),
  // and then the last link activated. ActivateDeepLink raises the activation on the main
  // thread (the platform's delivery, or the automation command "openUrl"): every listener
  // hears the link at once, in the order they were added. A listener may remove itself.
  using DeepLinkListener = std::function<void(const std::string& url)>;
  const std::string& absoluteURL() const { return absoluteURL_; }
  void SetLaunchUrl(std::string url) { absoluteURL_ = std::move(url); }
  int AddDeepLinkListener(DeepLinkListener listener);
  void RemoveDeepLinkListener(int id);
  void ActivateDeepLink(const std::string& url);

  // --- used by GameObject, Component and routines ---
  void MarkForDestroy(Object* obj);
  RoutineId StartRoutine(Component* owner, Routine routine);
  void StopRoutine(Component* owner, RoutineId id);
  void StopRoutines(Component* owner);
  size_t routineCount() const;
  void OnActivated(GameObject& obj);    // awake / enable what became active
  void OnDeactivated(GameObject& obj);  // disable what stopped being active
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void ComponentAdded(Component& c);
  void BeginBuild() { ++building_; }
  void EndBuild();

 private:
  struct Task;
  void RunUpdates();
  void ResumeRoutines(bool endOfFrame);
  bool Ready(Routine::promise_type& p, bool endOfFrame) const;
  void Resume(Task& task);
  void DestroyPending();
  void DestroyNow(GameObject& obj);
  void DestroyComponentNow(Component& c);
  void TearDown(GameObject& obj);
  void LoadPendingScene();
  void Collect(GameObject& obj, std::vector<Component*>& out);

  EngineOptions options_;
  Time time_;
  double timeScale_ = 1;
  SceneManager scenes_;
  Resources resources_;
  Random random_;
  std::unique_ptr<TweenManager> tweens_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::vector<Poller*> pollers_;
  std::function<void()> render_;
  ScreenInfo screen_;
  std::vector<std::pair<Object*, std::shared_ptr<LifeToken>>> pendingDestroy_;
  std::vector<std::unique_ptr<Task>> tasks_;
  std::vector<Component*> walk_;  // reused every frame
  std::vector<std::pair<Component*, std::shared_ptr<LifeToken>>> pendingAwake_;
  int building_ = 0;
  RoutineId nextRoutine_ = 1;
  bool quitRequested_ = false;
  int exitCode_ = 0;
  bool applicationPaused_ = false;
  std::string absoluteURL_;
  std::vector<std::pair<int, DeepLinkListener>> deepLinkListeners_;
  int nextDeepLinkListener_ = 1;
};

// While a BuildScope lives, components added get their creation and enable steps only
// when the outermost scope ends, so a template's components all see the finished tree.
// Scene builders and Resources::Instantiate open one for you.
class BuildScope {
 public:
  BuildScope() { Engine::current().BeginBuild(); }
  ~BuildScope() { Engine::current().EndBuild(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
};

}  // namespace engine

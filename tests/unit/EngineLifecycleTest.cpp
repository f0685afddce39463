/*
 * Tests the order in which the engine calls a component's lifecycle methods, along with deferred
 * destruction, handles, the object tree and scene loading. Recorder components append "id.Step"
 * strings to the fixture's vector through a global pointer, and the tests compare that vector with
 * the exact sequence expected, clearing it between phases so that each check sees only the latest
 * steps. Time moves only when a test calls Frames, which separates what happens at once, such as
 * Awake, from what waits for a frame, such as Start or deletion.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/Scene.h"

using namespace engine;

namespace {

// Points at the running test's log between SetUp and TearDown and is null otherwise, so a Recorder
// needs no reference to the fixture.
std::vector<std::string>* g_log = nullptr;

// Writes each lifecycle call to the log before it runs the matching hook, so a step is on record
// even when its hook throws or destroys something.
class Recorder : public Component {
 public:
  explicit Recorder(std::string id) : id_(std::move(id)) {}
  // Awake runs inside AddComponent when the object is active, so onAwake can be set in time only
  // while creation is deferred, as under a BuildScope. The other two hooks can be set on the
  // returned component.
  std::function<void()> onAwake, onUpdate, onDestroy;

 protected:
  void Awake() override {
    Add("Awake");
    if (onAwake) onAwake();
  }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void Update(const Time&) override {
    Add("Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate(const Time&) override { Add("LateUpdate"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnApplicationPause(bool paused) override { Add(paused ? "Paused" : "Resumed"); }
  void OnDestroy() override {
    Add("OnDestroy");
    if (onDestroy) onDestroy();
  }

 private:
  void Add(const char* step) {
    if (g_log) g_log->push_back(id_ + "." + step);
  }
  std::string id_;
};

class LifecycleTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_log = &log;
  }
  // The engine goes first, while the log is still reachable, so a step recorded during its
  // teardown lands in a live vector. The pointer is cleared before the fixture and its vector die.
  void TearDown() override {
    EngineTest::TearDown();
    g_log = nullptr;
  }
  std::vector<std::string> log;
};

TEST_F(LifecycleTest, FullOrderFromCreationToDestruction) {
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Recorder>("a");
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate"}));
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
  log.clear();
  Destroy(go);
  EXPECT_TRUE(log.empty()) << "destruction waits for the end of the frame";
  Frames(1);
  // The frame in which it was destroyed no longer updates it; deletion comes at its end.
  EXPECT_EQ(log, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, TheApplicationsPauseReachesEnabledComponentsOfActiveObjectsOncePerChange) {
  GameObject::Create("A")->AddComponent<Recorder>("a");
  GameObject* kept = GameObject::Create("Kept");
  kept->AddComponent<Recorder>("kept");
  kept->DontDestroyOnLoad();
  GameObject::Create("Off")->AddComponent<Recorder>("off")->SetEnabled(false);
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->AddComponent<Recorder>("hidden");
  hidden->SetActive(false);
  log.clear();
  E().SetApplicationPaused(true);
  EXPECT_TRUE(E().applicationPaused());
  // "off" has a disabled component and "hidden" an inactive object, so neither is told. "kept"
  // shows that objects marked to survive scene loads are reached too.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Paused", "kept.Paused"}));
  log.clear();
  E().SetApplicationPaused(true);
  EXPECT_TRUE(log.empty()) << "no change, no call";
  // Headless runs resume through the automation driver.
  AutomationDriver driver(E());
  EXPECT_EQ(driver.Handle(R"({"cmd":"pause","paused":false})")["paused"], false);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Resumed", "kept.Resumed"}));
  // Without the "paused" field the command is refused rather than given a default.
  EXPECT_EQ(driver.Handle(R"({"cmd":"pause"})")["ok"], false);
}

TEST_F(LifecycleTest, InactiveObjectWaitsForActivationAndDisableIsSymmetric) {
  GameObject* parent = GameObject::Create("P");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("C", parent);
  child->AddComponent<Recorder>("c");
  // Frames alone do not wake a component under an inactive parent: the child is active itself, yet
  // it has no Awake until the parent is activated.
  Frames(2);
  EXPECT_TRUE(log.empty());
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  log.clear();
  Frames(1);
  EXPECT_EQ(log.front(), "c.Start");
  log.clear();
  parent->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnDisable"}));
  log.clear();
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnEnable"})) << "Awake and Start run once only";
  log.clear();
  child->GetComponent<Recorder>()->SetEnabled(false);
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnDisable"}));
  log.clear();
  Frames(1);
  EXPECT_TRUE(log.empty()) << "a disabled component is not updated";
}

TEST_F(LifecycleTest, BuildScopeDefersCreationStepsUntilTheTreeIsComplete) {
  std::string seenChild;
  {
    // Creation steps are held until this scope closes at the brace below. That is why onAwake can
    // still be assigned after AddComponent, and why the popup's Awake finds "Body/Title", which is
    // built after the popup's component was added.
    BuildScope scope;
    GameObject* root = GameObject::Create("Popup");
    auto* rec = root->AddComponent<Recorder>("popup");
    rec->onAwake = [&] {
      GameObject* c = root->FindChild("Body/Title");
      seenChild = c ? c->name : "missing";
    };
    GameObject* body = GameObject::Create("Body", root);
    GameObject::Create("Title", body)->AddComponent<Recorder>("title");
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(seenChild, "Title");
  // Each component gets Awake and OnEnable as a pair, parent before child, rather than all the
  // Awakes first.
  EXPECT_EQ(log, (std::vector<std::string>{"popup.Awake", "popup.OnEnable", "title.Awake", "title.OnEnable"}));
}

TEST_F(LifecycleTest, HandlesDieAtTheEndOfTheFrame) {
  GameObject* go = GameObject::Create("A");
  auto* rec = go->AddComponent<Recorder>("a");
  Handle<GameObject> h = go->handle();
  Handle<Recorder> hc = MakeHandle(rec);
  Destroy(go);
  EXPECT_TRUE(h.alive()) << "still there until the end of the frame";
  EXPECT_TRUE(go->IsDestroying());
  EXPECT_EQ(GameObject::Find("A"), nullptr) << "lookups no longer see a destroyed object";
  Frames(1);
  EXPECT_FALSE(h.alive());
  EXPECT_FALSE(hc.alive());
  EXPECT_EQ(h.get(), nullptr);
  // Reaching through a dead handle throws, while get() returns null; code that may outlive its
  // target has to test alive() or get() first.
  EXPECT_THROW(h->name, std::logic_error);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesTheObject) {
  GameObject* go = GameObject::Create("A");
  auto* rec = go->AddComponent<Recorder>("a");
  Handle<Recorder> hc = MakeHandle(rec);
  Destroy(rec);
  Frames(1);
  EXPECT_FALSE(hc.alive());
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_NE(GameObject::Find("A"), nullptr);
}

TEST_F(LifecycleTest, OnDestroyMayDestroyMoreInTheSameFrame) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  b->AddComponent<Recorder>("b");
  // b is queued while a is already being deleted at the end of the frame. The single frame below
  // must therefore also handle destructions added during that pass.
  a->AddComponent<Recorder>("a")->onDestroy = [b] { Destroy(b); };
  auto hb = b->handle();
  Destroy(a);
  Frames(1);
  EXPECT_FALSE(hb.alive());
}

TEST_F(LifecycleTest, ChangingChildrenWhileWalkedIsRefusedWithAHint) {
  GameObject* p = GameObject::Create("P");
  GameObject::Create("C1", p);
  GameObject::Create("C2", p);
  try {
    // The first SetParent throws out of the walk, and the count of 2 checked below shows that the
    // refused change left the child in place.
    p->ForEachChild([&](GameObject& c) { c.SetParent(nullptr); });
    FAIL() << "expected a refusal";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("GetChildren"), std::string::npos) << e.what();
  }
  EXPECT_EQ(p->childCount(), 2);
  for (GameObject* c : p->GetChildren()) c->SetParent(nullptr);  // the suggested way works
  EXPECT_EQ(p->childCount(), 0);
}

TEST_F(LifecycleTest, SiblingOrderAndLookup) {
  GameObject* p = GameObject::Create("P");
  GameObject* a = GameObject::Create("A", p);
  GameObject* b = GameObject::Create("B", p);
  GameObject* c = GameObject::Create("C", p);
  c->SetAsFirstSibling();
  EXPECT_EQ(p->GetChild(0), c);
  // Moving C to the front turns A, B, C into C, A, B, so A's index goes from 0 to 1; sending A to
  // the end then gives C, B, A.
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  a->SetAsLastSibling();
  EXPECT_EQ(p->GetChildren(), (std::vector<GameObject*>{c, b, a}));
  b->tag = "Target";
  b->SetActive(false);
  EXPECT_EQ(GameObject::FindWithTag("Target"), nullptr) << "lookups see active objects only";
  EXPECT_EQ(p->FindChild("B"), b) << "a child path finds inactive ones too";
  b->SetActive(true);
  EXPECT_EQ(GameObject::FindWithTag("Target"), b);
  EXPECT_EQ(b->Path(), "P/B");
  // A is a child of P, so this would make a cycle in the tree.
  EXPECT_THROW(p->SetParent(a), std::logic_error);
}

TEST_F(LifecycleTest, SceneLoadKeepsOnlyPersistentObjects) {
  E().scenes().Register("One", [] { GameObject::Create("FromOne")->AddComponent<Recorder>("one"); });
  E().scenes().Register("Two", [] { GameObject::Create("FromTwo"); });
  E().scenes().LoadScene("One");
  Frames(1);
  GameObject* keeper = GameObject::Create("Keeper");
  GameObject::Create("KeeperChild", keeper);
  keeper->DontDestroyOnLoad();
  // The handle is taken before the load, since a raw pointer could not be asked afterwards whether
  // its object still exists.
  auto one = GameObject::Find("FromOne")->handle();
  auto op = E().scenes().LoadSceneAsync("Two");
  EXPECT_FALSE(op->isDone);
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_FALSE(one.alive());
  // Only the parent was marked persistent; the child survives through it.
  EXPECT_NE(GameObject::Find("KeeperChild"), nullptr);
  EXPECT_NE(GameObject::Find("FromTwo"), nullptr);
  EXPECT_EQ(E().scenes().activeSceneName(), "Two");
  EXPECT_THROW(E().scenes().LoadScene("Nowhere"), std::invalid_argument);
}

TEST_F(LifecycleTest, AFailingUpdateIsLoggedAndTheFrameGoesOn) {
  GameObject* a = GameObject::Create("A");
  // The exception must stay within this one component's update: b still gets its own in the same
  // frame, and the failure reaches the fixture's errors list as exactly one entry.
  a->AddComponent<Recorder>("a")->onUpdate = [] { throw std::runtime_error("boom"); };
  GameObject::Create("B")->AddComponent<Recorder>("b");
  Frames(1);
  EXPECT_NE(std::find(log.begin(), log.end(), "b.Update"), log.end());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

}  // namespace

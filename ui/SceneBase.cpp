#include "ui/SceneBase.h"

#include <algorithm>
#include <exception>

#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "ui/Popup.h"

namespace pq {

namespace {

constexpr const char* kSafeName = "Safe";
constexpr const char* kCloneSuffix = "(Clone)";
constexpr float kPanelAlpha = 0.859375f;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void SceneBase::Awake() { parent = engine::MakeHandle(engine::GameObject::Find(kSafeName)); }

engine::Routine SceneBase::OpenPopupSequence(std::string popupName, std::function<void(engine::GameObject*)> opened) {
  parent = engine::MakeHandle(engine::GameObject::Find(kSafeName));
  if (!parent.alive()) {
    engine::Log::Error("cannot open \"" + popupName + "\": the scene has no object named \"Safe\"");
    co_return;
  }

  auto request = engine::Engine::current().resources().LoadTemplateAsync(popupName);
  auto loaded = [request] { return request->isDone; };
  ++loadingPopups_;
  co_await engine::WaitUntil{loaded};
  --loadingPopups_;
  if (!request->found) {
    engine::Log::Error("cannot open \"" + popupName + "\": no template is registered under that path");
    co_return;
  }
  engine::GameObject* safe = parent.get();
  if (!safe) co_return;  // the safe-area root went away while the template loaded

  // The background panel: made, faded and moved first among the siblings, and deactivated in
  // the same frame, so it is never drawn.
  engine::GameObject* panel = engine::ui::CreateUiObject("Panel", safe);
  panel->tag = "SiPanel";
  auto* panelImage = panel->AddComponent<engine::ui::Image>();
  panelImage->color = {0, 0, 0, 0};
  auto* panelRect = engine::ui::RectOf(panel);
  panelRect->Stretch();
  panelRect->pivot = {0.5f, 0.5f};
  currentPanels.push_back(panel->handle());
  StartRoutine(FadeIn(engine::MakeHandle(panelImage), 0.2f));
  panel->SetActive(false);
  panel->SetAsFirstSibling();

  engine::GameObject* copy = engine::Engine::current().resources().Instantiate(popupName, safe);
  Popup* popup = copy ? copy->GetComponent<Popup>() : nullptr;
  if (!popup) {
    engine::Log::Error("cannot open \"" + popupName + "\": its template has no Popup component");
    if (copy) engine::Destroy(copy);
    currentPanels.pop_back();
    engine::Destroy(panel);
    co_return;
  }
  if (copy->parent() != safe) copy->SetParent(safe);
  if (!EndsWith(copy->name, kCloneSuffix)) copy->name += kCloneSuffix;
  popup->parentScene = engine::MakeHandle(this);

  auto copyHandle = copy->handle();
  // On the stack before its opener sees it: a popup the opener closes at once (a loading
  // overlay whose work needed no wait) then takes its own entry and panel off, not those of
  // the popup beneath it.
  currentPopups.push_back(copyHandle);
  if (opened) {
    // The popup is open whatever its opener does; a failing callback must not leave the
    // panel without its popup on the stacks.
    try {
      opened(copy);
    } catch (const std::exception& e) {
      engine::Log::Error("the opened callback of \"" + popupName + "\" failed: " + e.what());
    }
  }

  // The callback may have closed or destroyed the popup; only a live copy is ordered.
  if (copyHandle.alive() && copy->parent() == safe) {
    if (popupName == "Popups/ShopPopup")
      copy->SetSiblingIndex(std::max(0, safe->childCount() - 2));
    else
      copy->SetAsLastSibling();
  }
}

void SceneBase::CloseCurrentPopup() {
  if (currentPopups.empty()) return;
  engine::GameObject* top = currentPopups.back().get();
  if (!top) return;
  if (Popup* popup = top->GetComponent<Popup>()) popup->Close();
}

void SceneBase::ClosePopup() {
  if (currentPopups.empty()) return;
  bool live = currentPopups.back().alive();
  currentPopups.pop_back();
  if (!live) return;
  if (currentPanels.empty()) return;
  engine::Handle<engine::GameObject> panel = currentPanels.back();
  currentPanels.pop_back();
  if (engine::GameObject* p = panel.get()) {
    auto* image = p->GetComponent<engine::ui::Image>();
    StartRoutine(FadeOut(engine::MakeHandle(image), 0.2f, [panel] {
      if (engine::GameObject* g = panel.get()) engine::Destroy(g);
    }));
  }
}

engine::Routine SceneBase::FadeIn(engine::Handle<engine::ui::Image> image, float time) {
  float a0 = image.alive() ? image->alpha() : 0;
  double t = 0;
  while (true) {
    if (engine::ui::Image* img = image.get())
      img->SetAlpha(a0 + (kPanelAlpha - a0) * engine::Clamp01(static_cast<float>(t)));
    co_await engine::NextFrame{};
    t += time > 0 ? engine::Engine::current().time().deltaTime / time : 1.0;
    if (t >= 1) co_return;
  }
}

engine::Routine SceneBase::FadeOut(engine::Handle<engine::ui::Image> image, float time,
                                   std::function<void()> onComplete) {
  float a0 = image.alive() ? image->alpha() : 0;
  double t = 0;
  while (true) {
    if (engine::ui::Image* img = image.get()) img->SetAlpha(a0 * (1 - engine::Clamp01(static_cast<float>(t))));
    co_await engine::NextFrame{};
    t += time > 0 ? engine::Engine::current().time().deltaTime / time : 1.0;
    if (t >= 1) {
      if (onComplete) onComplete();
      co_return;
    }
  }
}

}  // namespace pq

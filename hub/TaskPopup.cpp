/*
 * Runs a two-tab task list: it selects a tab, fetches the tasks, adds a row for each and keeps the
 * scroll height equal to the rows present. Awake sets the captions and selects the daily tab
 * before there are rows; Start then requests the list, and AddRows fills both tabs from the
 * UserManager. Update polls FitContent, and shownRows_ holds the count last applied, so the layout
 * is touched only when the count changes or a caller resets it to -1.
 */
#include "hub/TaskPopup.h"

#include <functional>

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "hub/OverlayCall.h"
#include "hub/TaskItem.h"
#include "ui/SceneBase.h"

namespace pq {

namespace {

// Rows being destroyed are left out, so a claimed row stops counting while it is still listed as a
// child. activeSelf ignores the parent, so the count does not depend on the tab being visible.
int ActiveRows(engine::GameObject* container) {
  if (!container) return 0;
  int rows = 0;
  for (engine::GameObject* child : container->GetChildren())
    if (child->activeSelf() && !child->IsDestroyingInHierarchy() && child->GetComponent<TaskItem>()) ++rows;
  return rows;
}

}  // namespace

void TaskPopup::Awake() {
  UpdateLang();
  OnDayTask();
}

void TaskPopup::UpdateLang() {
  LangManager& lang = LangManager::GetInstance();
  if (title) title->text = lang.UpdateLang(1041);
  if (aaily) aaily->text = lang.UpdateLang(1042);
  if (achv) achv->text = lang.UpdateLang(1043);
  if (emptyText) emptyText->text = lang.UpdateLang(1180);
}

void TaskPopup::OnDayTask() { Select(true); }

void TaskPopup::OnAchvTask() { Select(false); }

void TaskPopup::Select(bool daily) {
  daily_ = daily;
  auto paint = [this](engine::ui::Image* img, engine::ui::Text* text, bool selected) {
    const size_t i = selected ? 1 : 0;
    if (img && i < spList.size()) img->sprite = spList[i];
    if (text && i < colorList.size()) text->color = colorList[i];
  };
  paint(dayImg, dayText, daily);
  paint(achvImg, achvText, !daily);
  engine::GameObject* shown = (daily ? dayTasks : achvTasks).get();
  if (engine::GameObject* hidden = (daily ? achvTasks : dayTasks).get()) hidden->SetActive(false);
  if (shown) {
    shown->SetActive(true);
    if (auto* group = shown->GetComponent<engine::ui::CanvasGroup>()) {
      group->alpha = 0;
      engine::ui::TweenFade(group, 1, 0.7f);
    }
  }
  // No count equals -1, so FitContent applies the new tab even if both have the same number of
  // rows.
  shownRows_ = -1;
  FitContent();
}

void TaskPopup::FitContent() {
  const int rows = ActiveRows((daily_ ? dayTasks : achvTasks).get());
  if (rows == shownRows_) return;
  shownRows_ = rows;
  // Three rows make 3 * 186 = 558. Only the height changes; the width stays as the template made
  // it.
  if (content) content->sizeDelta = {content->sizeDelta.x, rows * kRowHeight};
  if (emptyText) emptyText->gameObject()->SetActive(rows == 0);
}

// Rows arrive after the tab was selected and go when they are claimed: the content follows.
void TaskPopup::Update(const engine::Time&) { FitContent(); }

void TaskPopup::Start() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  // Awake has already stored a count of 0, so FitContent does not show the note again until
  // AddRows or a tab change resets it.
  if (emptyText) emptyText->gameObject()->SetActive(false);  // until the list has come
  auto self = engine::MakeHandle(this);
  OverlayCall(*scene, [self](std::function<void()> close) {
    GameRoot* root = GameRoot::Instance;
    // Each way out has to call close, or the loading overlay would stay.
    if (!root) return close();
    root->GetTaskInfo(
        [self, close] {
          close();
          if (TaskPopup* p = self.get()) p->AddRows();
        },
        close);
  });
}

void TaskPopup::AddRows() {
  GameRoot* root = GameRoot::Instance;
  if (!root || !root->userManager || !root->userManager->allTask) return;
  const AllTask& tasks = *root->userManager->allTask;
  engine::Resources& res = engine::Engine::current().resources();
  auto add = [&res](engine::GameObject* container, const OrderedDict<std::int32_t, TaskItemData>& list) {
    if (!container) return;
    for (const auto& [id, task] : list) {
      engine::GameObject* row = res.Instantiate("Prefab/TaskItem", container);
      auto* item = row ? row->GetComponent<TaskItem>() : nullptr;
      if (!item) continue;
      row->name = "TaskItem" + std::to_string(id);  // one name per task, for finding a row
      item->Init(task);
    }
  };
  add(dayTasks.get(), tasks.dayTasks);
  add(achvTasks.get(), tasks.achievementTasks);
  shownRows_ = -1;
  FitContent();
}

}  // namespace pq

#include "hub/WebPopupTemplate.h"

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "hub/WebPopup.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

using engine::GameObject;

constexpr float kBarHeight = engine::ui::Canvas::kHeight * 0.1f;  // the top tenth: the buttons
constexpr engine::Color kPageBack{0.17f, 0.11f, 0.30f, 1};        // the gift page's own background

// The whole screen: the bar with its two buttons at the top, the page's area below it. The
// area shows the gift and a loading line until the page covers it (and always headless).
GameObject* BuildWebPopup(GameObject* parent) {
  GameObject* root = uikit::Fill(engine::ui::CreateUiObject("WebPopup", parent));
  root->AddComponent<engine::ui::CanvasGroup>();
  auto* popup = root->AddComponent<WebPopup>();
  // Past the safe area, so that nothing of the scene shows around the page; takes every tap.
  uikit::Fill(engine::ui::CreateUiObject("Back", root), -200, -200, -200, -200)
      ->AddComponent<engine::ui::Image>()
      ->color = kPageBack;

  GameObject* page = uikit::Group("Page", root, {0.5f, 0}, {0, (engine::ui::Canvas::kHeight - kBarHeight) / 2},
                                  {engine::ui::Canvas::kWidth, engine::ui::Canvas::kHeight - kBarHeight});
  popup->parent = engine::ui::RectOf(page);
  auto* gift = uikit::AddImage("Gift", page, "Icons/Gift", {0.5f, 0.5f}, {0, 140}, {260, 260});
  gift->raycastTarget = false;
  uikit::AddLangText("Loading", page, 1321, 52, {0.5f, 0.5f}, {0, -80}, {900, 120}, uikit::kLabel)->raycastTarget =
      false;

  GameObject* bar =
      uikit::Group("Top", root, {0.5f, 1}, {0, -kBarHeight / 2}, {engine::ui::Canvas::kWidth, kBarHeight});
  popup->point = engine::ui::RectOf(bar);
  auto* strip = uikit::AddFullImage("Bar", bar, "UI/TopBar");
  strip->preserveAspect = false;
  uikit::AddLangText("Title", bar, 1320, 60, {0.5f, 0.5f}, {0, 6}, {620, 110}, uikit::kLabel)->bold = true;
  popup->refreshBtn = uikit::AddButton("RefreshBtn", bar, "UI/ButtonBlue", {0, 0.5f}, {100, 6}, {140, 140},
                                       uikit::On(popup, &WebPopup::OnRefresh));
  uikit::AddImage("Icon", popup->refreshBtn->gameObject(), "Icons/Refresh", {0.5f, 0.5f}, {0, 4}, {92, 92})
      ->raycastTarget = false;
  popup->closeBtn = uikit::AddButton("CloseBtn", bar, "UI/ButtonClose", {1, 0.5f}, {-100, 6}, {130, 130},
                                     uikit::On(popup, &WebPopup::OnClose));
  return root;
}

}  // namespace

void RegisterWebPopupTemplate(engine::Resources& resources) {
  resources.RegisterTemplate("Popups/WebPopup", BuildWebPopup);
}

}  // namespace pq

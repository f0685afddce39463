/*
 * Builds the loading overlay and the message strip in code and registers their builders by path,
 * along with the shared popups. A builder creates its root under the given parent, adds the
 * behaviour component and the visuals, and returns the root. The two treat input in opposite ways:
 * the overlay's dim layer catches taps, while the strip lets them through.
 */
#include "ui/UiTemplates.h"

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/ImgTurn.h"
#include "ui/LoadingPopup.h"
#include "ui/SmallTip.h"
#include "ui/UiKit.h"
#include "ui/shared/SharedPopupTemplates.h"

namespace pq {

namespace {

using engine::GameObject;

// A dimmed screen with a turning spinner; it takes every tap while it is up.
GameObject* BuildLoadingPopup(GameObject* parent) {
  GameObject* root = uikit::Fill(engine::ui::CreateUiObject("LoadingPopup", parent));
  root->AddComponent<LoadingPopup>();
  GameObject* dim = uikit::Fill(engine::ui::CreateUiObject("Dim", root), -200, -200, -200, -200);
  dim->AddComponent<engine::ui::Image>()->color = {0, 0, 0, 0.45f};
  // The empty sprite name gives a plain 240 × 240 box, which takes the colour set next.
  engine::ui::Image* plate = uikit::AddImage("Plate", root, "", {0.5f, 0.5f}, {0, 0}, {240, 240});
  plate->color = {0.05f, 0.08f, 0.2f, 0.7f};
  // Plate and spinner ignore taps; the dim layer behind them is what blocks the screen.
  plate->raycastTarget = false;
  engine::ui::Image* spinner = uikit::AddImage("Spinner", root, "Icons/Star", {0.5f, 0.5f}, {0, 0}, {150, 150});
  spinner->raycastTarget = false;
  spinner->gameObject()->AddComponent<ImgTurn>();
  return root;
}

// A dark strip across the upper middle of the screen; taps pass through it.
GameObject* BuildSmallTip(GameObject* parent) {
  GameObject* root = uikit::Group("SmallTip", parent, {0.5f, 0.5f}, {0, 300}, {940, 136});
  auto* background = root->AddComponent<engine::ui::Image>();
  background->color = {0.08f, 0.05f, 0.03f, 0.8f};
  background->raycastTarget = false;
  auto* group = root->AddComponent<engine::ui::CanvasGroup>();
  // Starts invisible, so nothing flashes up before SmallTip::Show begins the fade.
  group->alpha = 0;
  group->interactable = false;
  group->blocksRaycasts = false;
  auto* tip = root->AddComponent<SmallTip>();
  tip->canvasGroup = group;
  // The margins leave 892 × 116 of the 940 × 136 strip for the text.
  GameObject* label = uikit::Fill(engine::ui::CreateUiObject("TipText", root), 24, 10, 24, 10);
  tip->tipText = label->AddComponent<engine::ui::Text>();
  tip->tipText->fontSize = 44;
  tip->tipText->color = uikit::kLabel;
  tip->tipText->raycastTarget = false;
  return root;
}

}  // namespace

void RegisterUiTemplates(engine::Resources& resources) {
  // The path is the key openers pass to OpenPopup, so changing it here means changing it there.
  resources.RegisterTemplate("Popups/LoadingPopup", BuildLoadingPopup);
  resources.RegisterTemplate("Prefab/SmallTip", BuildSmallTip);
  RegisterSharedPopupTemplates(resources);
}

}  // namespace pq

/*
 * Builds the banner as a canvas with a strip on it, and keeps the one that is up in a process-wide
 * handle that Current reads. Show first calls Hide, then makes the canvas, registers the new
 * banner and lays out panel, picture, "Ad" label and title from the creative. The whole strip is
 * one button, which passes the creative's address to the caller's function. Hide and OnDestroy
 * both clear the handle, so it never names a banner that has been taken down.
 */
#include "ads/desktop/AdBanner.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"

namespace pq {

namespace {

constexpr int kBannerCanvasOrder = 900;  // above the scenes, beneath a full-screen advert
constexpr int32_t kAdLabel = 1242;       // "Ad"
constexpr engine::Vec2 kStripSize{AdBanner::kWidth, AdBanner::kHeight};

engine::Handle<AdBanner>& Up() {
  static engine::Handle<AdBanner> up;
  return up;
}

}  // namespace

AdBanner* AdBanner::Current() { return Up().get(); }

void AdBanner::Hide() {
  if (AdBanner* b = Current()) {
    // Cleared before the destruction, so Current gives nullptr from here on and OnDestroy finds
    // nothing of its own left to clear.
    Up() = {};
    engine::Destroy(b->gameObject());
  }
}

AdBanner* AdBanner::Show(const AdCreative& creative, std::function<void(const std::string&)> onClicked) {
  Hide();
  engine::GameObject* canvas = engine::ui::CreateCanvas("AdBannerCanvas", kBannerCanvasOrder);
  canvas->DontDestroyOnLoad();
  auto* banner = canvas->AddComponent<AdBanner>();
  banner->creative_ = creative;
  Up() = engine::MakeHandle(banner);

  engine::GameObject* strip = engine::ui::CreateUiObject("Banner", canvas);
  engine::ui::RectTransform* rect = engine::ui::RectOf(strip);
  rect->SetAnchors({0.5f, 0}, {0.5f, 0});
  // Half the height, 150 / 2 = 75, lifts the strip's middle so that its lower edge lies on the
  // canvas's bottom.
  rect->anchoredPosition = {0, kStripSize.y / 2};
  rect->sizeDelta = kStripSize;
  auto* panel = strip->AddComponent<engine::ui::Image>();
  panel->color = {0.1f, 0.12f, 0.2f, 1};
  engine::GameObject* pictureObject = engine::ui::CreateUiObject("Creative", strip);
  engine::ui::RectOf(pictureObject)->Stretch();
  auto* picture = pictureObject->AddComponent<engine::ui::Image>();
  picture->sprite = creative.picture;
  picture->preserveAspect = true;
  // Picture, label and title all take no raycasts, so that a click anywhere on the strip reaches
  // its button.
  picture->raycastTarget = false;
  // An image without a sprite would cover the strip in plain colour; clear lets the panel show
  // through.
  if (!creative.picture) picture->color = engine::Color::clear();

  engine::GameObject* labelObject = engine::ui::CreateUiObject("AdLabel", strip);
  engine::ui::RectTransform* labelRect = engine::ui::RectOf(labelObject);
  labelRect->SetAnchors({0, 1}, {0, 1});
  labelRect->anchoredPosition = {110, -22};
  labelRect->sizeDelta = {200, 40};
  auto* label = labelObject->AddComponent<engine::ui::Text>();
  label->text = LangManager::GetInstance().UpdateLang(kAdLabel) + " · " + creative.network;
  label->fontSize = 26;
  label->color = engine::Color::white();
  label->raycastTarget = false;
  {
    // Beneath the "Ad" label on a plain strip; on a picture, over its right part, which house
    // banners leave free for it (the renderer draws no words in pictures).
    engine::GameObject* titleObject = engine::ui::CreateUiObject("Title", strip);
    engine::ui::RectTransform* titleRect = engine::ui::RectOf(titleObject);
    titleRect->Stretch();
    // On a picture the title starts at 960 × 0.4 = 384 units. On a plain strip it keeps 44 units
    // free at the top, as the label reaches down to 22 + 20 = 42.
    titleRect->SetOffsetMin({creative.picture ? kStripSize.x * 0.4f : 20.0f, 8});
    titleRect->SetOffsetMax({-20, creative.picture ? -8.0f : -44.0f});
    auto* title = titleObject->AddComponent<engine::ui::Text>();
    title->text = creative.title;
    title->fontSize = creative.picture ? 40 : 44;
    title->bold = true;
    title->color = engine::Color::white();
    title->raycastTarget = false;
  }
  strip->AddComponent<engine::ui::Button>()->onClick.AddListener(
      [address = creative.clickThrough, onClicked = std::move(onClicked)] {
        if (!address.empty() && onClicked) onClicked(address);
      });
  return banner;
}

void AdBanner::OnDestroy() {
  // Covers a banner destroyed by another way than Hide. The comparison keeps an older banner's
  // late destruction from clearing the handle of its successor.
  if (Up().get() == this) Up() = {};
}

}  // namespace pq

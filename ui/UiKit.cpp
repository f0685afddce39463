/*
 * Builds the game's UI objects in layers: Place and Fill set the rect, Group and the Add helpers
 * create an object and hang components on it, and the popup and scene builders combine those.
 * Images get their sprite through SetSprite, which may change the colour's alpha, the draw type
 * and the aspect setting, so the order of the assignments around it matters. Localized texts are
 * ordinary texts with a LangText added, which refills them. The functions keep no state of their
 * own; what must last is captured in the handlers and states they install.
 */
#include "ui/UiKit.h"

#include "engine/Engine.h"
#include "engine/Sprite.h"
#include "engine/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "ui/AnimatedButton.h"
#include "ui/Animator.h"
#include "ui/LangText.h"
#include "ui/SafeAreaPanel.h"
#include "ui/UiSound.h"

namespace pq::uikit {

namespace {

// Sets the image's sprite; a named sprite that is not there leaves the image transparent
// (an image without a sprite would draw a plain box) while it still takes taps.
void SetSprite(engine::ui::Image* image, const std::string& name) {
  // Leaves the image without a sprite and with its alpha intact, so a plain-colour box is drawn.
  if (name.empty()) return;
  image->sprite = engine::Engine::current().resources().LoadSprite(name);
  if (!image->sprite) {
    // Only the alpha is cleared: a caller that assigns a whole colour afterwards makes the plain
    // box visible again.
    image->color.a = 0;
    return;
  }
  // Art with a nine-slice border (frames, buttons) stretches without distorting its corners.
  const float* b = image->sprite->border;
  // One border above 0 is enough. Slicing also drops the aspect lock, so the frame fills its whole
  // rect.
  if (b[0] > 0 || b[1] > 0 || b[2] > 0 || b[3] > 0) {
    image->type = engine::ui::Image::Type::Sliced;
    image->preserveAspect = false;
  }
}

}  // namespace

engine::GameObject* Place(engine::GameObject* go, engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size) {
  auto* rect = engine::ui::RectOf(go);
  // With both anchors on one point the parent's size adds nothing, so sizeDelta is the element's
  // own size.
  rect->SetAnchors(anchor, anchor);
  rect->pivot = {0.5f, 0.5f};
  rect->anchoredPosition = pos;
  rect->sizeDelta = size;
  return go;
}

engine::GameObject* Fill(engine::GameObject* go, float left, float bottom, float right, float top) {
  auto* rect = engine::ui::RectOf(go);
  rect->Stretch();
  rect->pivot = {0.5f, 0.5f};
  rect->SetOffsetMin({left, bottom});
  // The upper-right offset counts outward, so margins are negated here: a right margin of 12
  // becomes -12, while a margin of -200 becomes +200 and reaches beyond the parent.
  rect->SetOffsetMax({-right, -top});
  return go;
}

engine::GameObject* Group(const std::string& name, engine::GameObject* parent, engine::Vec2 anchor, engine::Vec2 pos,
                          engine::Vec2 size) {
  return Place(engine::ui::CreateUiObject(name, parent), anchor, pos, size);
}

engine::ui::Image* AddImage(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                            engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size) {
  engine::GameObject* go = Group(name, parent, anchor, pos, size);
  auto* image = go->AddComponent<engine::ui::Image>();
  // Set before SetSprite, which turns it off again for nine-slice art; the other way round, frames
  // would keep their aspect.
  image->preserveAspect = true;
  SetSprite(image, sprite);
  return image;
}

engine::ui::Image* AddFullImage(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                                engine::Color color) {
  engine::GameObject* go = Fill(engine::ui::CreateUiObject(name, parent));
  auto* image = go->AddComponent<engine::ui::Image>();
  // The colour goes in first so that the zero alpha SetSprite gives for a missing sprite is not
  // overwritten.
  image->color = color;
  SetSprite(image, sprite);
  return image;
}

engine::ui::Text* AddText(const std::string& name, engine::GameObject* parent, const std::string& text, int fontSize,
                          engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, engine::Color color,
                          engine::ui::TextAnchor alignment) {
  engine::GameObject* go = Group(name, parent, anchor, pos, size);
  auto* label = go->AddComponent<engine::ui::Text>();
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->alignment = alignment;
  // A text lying over a button must not catch the tap meant for the button.
  label->raycastTarget = false;
  return label;
}

engine::ui::Button* AddButton(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                              engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, std::function<void()> onClick) {
  engine::ui::Image* image = AddImage(name, parent, sprite, anchor, pos, size);
  auto* button = image->gameObject()->AddComponent<engine::ui::Button>();
  // Added even when onClick is empty. UiSound looks up its player at the tap, so a sound manager
  // that comes up after the button was made is still heard.
  button->onClick.AddListener([] { UiSound::Play(UiSound::kButtonClick); });
  if (onClick) button->onClick.AddListener(std::move(onClick));
  return button;
}

AnimatedButton* AddAnimatedButton(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                                  engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size,
                                  std::function<void()> onClick) {
  engine::ui::Image* image = AddImage(name, parent, sprite, anchor, pos, size);
  auto* button = image->gameObject()->AddComponent<AnimatedButton>();
  // Unlike AddButton, no click-sound listener is added here; the action is the only listener this
  // helper attaches.
  if (onClick) button->onClick().AddListener(std::move(onClick));
  return button;
}

engine::ui::Text* AddLabel(engine::Component* button, const std::string& text, int fontSize, engine::Color color) {
  // The insets take 24 from the width and 16 from the height: a 64 × 64 button leaves 40 × 48 for
  // its label.
  engine::GameObject* go = Fill(engine::ui::CreateUiObject("Text", button->gameObject()), 12, 8, 12, 8);
  auto* label = go->AddComponent<engine::ui::Text>();
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->bold = true;
  label->raycastTarget = false;
  return label;
}

PopupShell MakePopupShell(const std::string& name, engine::GameObject* parent, engine::Vec2 windowSize,
                          const std::string& frameSprite) {
  PopupShell shell;
  shell.root = Fill(engine::ui::CreateUiObject(name, parent));
  // The states made by AddPopupAnimator look for this group on the root; without it the popup
  // would scale but not fade.
  shell.root->AddComponent<engine::ui::CanvasGroup>();
  // The dim layer reaches past the safe area so that the whole screen darkens.
  engine::GameObject* dim = engine::ui::CreateUiObject("Dim", shell.root);
  Fill(dim, -200, -200, -200, -200);
  dim->AddComponent<engine::ui::Image>()->color = kDim;
  shell.dim = dim;
  engine::ui::Image* frame = AddImage("Window", shell.root, frameSprite, {0.5f, 0.5f}, {0, 0}, windowSize);
  // Undoes AddImage's aspect lock for art without a border too, so the frame always fills
  // windowSize.
  frame->preserveAspect = false;
  shell.window = frame->gameObject();
  return shell;
}

engine::ui::Button* AddCloseButton(engine::GameObject* window, std::function<void()> onClick) {
  // The centre lies 30 inside the corner and half the size is 55, so the button sticks out 25
  // beyond the window's top and right edges.
  return AddButton("CloseBtn", window, "UI/ButtonClose", {1, 1}, {-30, -30}, {110, 110}, std::move(onClick));
}

Animator* AddPopupAnimator(const PopupShell& shell) {
  auto* animator = shell.root->AddComponent<Animator>();
  // The states are kept by the animator and may run after the window is gone, so they hold a
  // handle and check it instead of keeping a raw pointer.
  engine::Handle<engine::GameObject> window = shell.window->handle();
  animator->states["Open"] = [window](engine::GameObject& root) {
    if (auto* group = root.GetComponent<engine::ui::CanvasGroup>()) {
      group->alpha = 0;
      // Restores what "Close" switches off, so a popup that is opened again takes taps.
      group->blocksRaycasts = true;
      engine::ui::TweenFade(group, 1, 0.15f);
    }
    if (engine::GameObject* w = window.get()) {
      w->transform.localScale = {0.8f, 0.8f, 1};
      // OutBack overshoots: the window grows from 0.8 to slightly more than 1 before it settles.
      engine::TweenScale(w, 1.0f, 0.25f).SetEase(engine::Ease::OutBack);
    }
  };
  animator->states["Close"] = [window](engine::GameObject& root) {
    if (auto* group = root.GetComponent<engine::ui::CanvasGroup>()) {
      // Taps pass through from the first moment of closing, not only once the 0.25 s fade has
      // ended.
      group->blocksRaycasts = false;
      engine::ui::TweenFade(group, 0, 0.25f);
    }
    if (engine::GameObject* w = window.get()) engine::TweenScale(w, 0.85f, 0.25f).SetEase(engine::Ease::InBack);
  };
  animator->defaultState = "Open";
  return animator;
}

SceneCanvas BuildSceneCanvas(const std::string& backgroundSprite) {
  SceneCanvas out;
  out.canvas = engine::ui::CreateCanvas("Canvas", 0);
  out.background = AddFullImage("Background", out.canvas, backgroundSprite)->gameObject();
  out.background->GetComponent<engine::ui::Image>()->raycastTarget = false;
  // SceneBase finds this object by the name "Safe" and parents popups to it; under another name no
  // popup would open.
  out.safe = Fill(engine::ui::CreateUiObject("Safe", out.canvas));
  out.safe->AddComponent<SafeAreaPanel>();
  out.topCanvas = engine::ui::CreateCanvas("TopCanvas", 10);
  return out;
}

engine::ui::Text* Localize(engine::ui::Text* text, std::function<std::string()> fill) {
  // A null text is passed back as null, so the Add helpers and callers can chain without a check.
  if (!text) return nullptr;
  LangText* lang = text->GetComponent<LangText>();
  // Reuses the component from an earlier call. A second one would leave two fills writing the same
  // text after a language change.
  if (!lang) lang = text->gameObject()->AddComponent<LangText>();
  lang->fill = std::move(fill);
  lang->Refill();
  return text;
}

engine::ui::Text* Localize(engine::ui::Text* text, int id) {
  // Captures the id and not the string, so each refill reads the table in the language set at that
  // time.
  return Localize(text, [id] { return LangManager::GetInstance().UpdateLang(id); });
}

engine::ui::Text* AddLangText(const std::string& name, engine::GameObject* parent, int id, int fontSize,
                              engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, engine::Color color,
                              engine::ui::TextAnchor alignment) {
  // The empty text is never left standing: Localize fills it before the label is returned.
  return Localize(AddText(name, parent, "", fontSize, anchor, pos, size, color, alignment), id);
}

engine::ui::Text* AddLangLabel(engine::Component* button, int id, int fontSize, engine::Color color) {
  return Localize(AddLabel(button, "", fontSize, color), id);
}

}  // namespace pq::uikit

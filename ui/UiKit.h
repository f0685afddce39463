// Layout helpers for the game's screens on the 1080 × 1920 canvas (origin lower left, y up).
// Each helper makes a UI object under `parent` and places it with a rect transform:
// `anchor` is the point of the parent it hangs from (0..1 each way), `pos` the offset of
// the element's centre from that point, `size` its size, all in canvas units.
// Sprites come from assets/art by name ("UI/PopupFrame"); an image whose sprite is missing
// is transparent (it draws nothing but still takes taps); an empty name gives a plain-colour
// image. Helpers return the component they add so that a template can wire its fields.
#pragma once

#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/ui/TextAnchor.h"

namespace engine::ui {
class Button;
class Image;
class Text;
}  // namespace engine::ui

namespace engine {
class Component;
}

namespace pq {

class AnimatedButton;
class Animator;

namespace uikit {

// A button handler that calls `method` while `target` exists (a handler may outlive the
// object it was made for: a button can be tapped in the frame its popup closes).
template <class C>
std::function<void()> On(C* target, void (C::*method)()) {
  auto handle = engine::MakeHandle(target);
  return [handle, method] {
    if (C* c = handle.get()) (c->*method)();
  };
}

// Colours of the game's screens.
constexpr engine::Color kDim{0, 0, 0, 0.6f};             // behind a popup
constexpr engine::Color kInk{0.33f, 0.2f, 0.12f, 1};     // body text on a light frame
constexpr engine::Color kTitle{0.18f, 0.36f, 0.78f, 1};  // popup titles, in the frame's blue
constexpr engine::Color kLabel{1, 1, 1, 1};              // button labels, numbers on bars

// Pins `go` at `anchor` of its parent with its centre at `pos` and the given size.
engine::GameObject* Place(engine::GameObject* go, engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size);
// Stretches `go` over its parent, inset by the given margins.
engine::GameObject* Fill(engine::GameObject* go, float left = 0, float bottom = 0, float right = 0, float top = 0);

// An empty UI object.
engine::GameObject* Group(const std::string& name, engine::GameObject* parent, engine::Vec2 anchor, engine::Vec2 pos,
                          engine::Vec2 size);
engine::ui::Image* AddImage(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                            engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size);
// An image that covers its parent.
engine::ui::Image* AddFullImage(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                                engine::Color color = engine::Color::white());
engine::ui::Text* AddText(const std::string& name, engine::GameObject* parent, const std::string& text, int fontSize,
                          engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, engine::Color color = kInk,
                          engine::ui::TextAnchor alignment = engine::ui::TextAnchor::MiddleCenter);
// A button drawn by `sprite`: its first listener sounds the button click (UiSound), the next
// is `onClick` (may be empty).
engine::ui::Button* AddButton(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                              engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size,
                              std::function<void()> onClick = {});
// The same look with an AnimatedButton: the action runs 0.1 s after the tap and the button
// takes one tap per half second. For actions that must not start twice (a server call, an
// advert, a screen, a scene change).
AnimatedButton* AddAnimatedButton(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                                  engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size,
                                  std::function<void()> onClick = {});
// A text label covering a button (any component on the button's object).
engine::ui::Text* AddLabel(engine::Component* button, const std::string& text, int fontSize,
                           engine::Color color = kLabel);

// The parts every popup template shares: a root covering the safe area, a dim layer over
// the whole screen that takes the taps meant for what lies beneath, and a framed window.
struct PopupShell {
  engine::GameObject* root = nullptr;
  engine::GameObject* dim = nullptr;
  engine::GameObject* window = nullptr;  // "Window": the frame, the parent of the content
};
PopupShell MakePopupShell(const std::string& name, engine::GameObject* parent, engine::Vec2 windowSize,
                          const std::string& frameSprite = "UI/PopupFrame");
// The window's close button ("CloseBtn") at its upper-right corner.
engine::ui::Button* AddCloseButton(engine::GameObject* window, std::function<void()> onClick = {});

// An Animator on the popup root with an "Open" state (the window grows in, the default
// state) and a "Close" state (the popup fades out and lets taps through), each shorter than
// the half second a closing popup stays.
Animator* AddPopupAnimator(const PopupShell& shell);

// The canvas every scene of the game carries: "Canvas" with the background and the
// safe-area root "Safe" (SafeAreaPanel; popups and the top bar go under it), and the canvas
// "TopCanvas" above it for small tips.
struct SceneCanvas {
  engine::GameObject* canvas = nullptr;
  engine::GameObject* background = nullptr;
  engine::GameObject* safe = nullptr;
  engine::GameObject* topCanvas = nullptr;
};
SceneCanvas BuildSceneCanvas(const std::string& backgroundSprite);

// Texts in the player's language that change with it (see ui/LangText.h): `text` shows
// entry `id` of the language table, or what `fill` gives, now and after every change of
// language. Calling again replaces the earlier id or fill. Returns `text`.
engine::ui::Text* Localize(engine::ui::Text* text, int id);
engine::ui::Text* Localize(engine::ui::Text* text, std::function<std::string()> fill);
// AddText and AddLabel showing entry `id`, kept in the player's language.
engine::ui::Text* AddLangText(const std::string& name, engine::GameObject* parent, int id, int fontSize,
                              engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, engine::Color color = kInk,
                              engine::ui::TextAnchor alignment = engine::ui::TextAnchor::MiddleCenter);
engine::ui::Text* AddLangLabel(engine::Component* button, int id, int fontSize, engine::Color color = kLabel);

}  // namespace uikit
}  // namespace pq

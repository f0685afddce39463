/*
 * Fades the screen to a colour, loads a scene and fades back, all in one coroutine. LoadLevel
 * creates the object, whose Awake makes the canvas that survives the load, and starts RunFade
 * there. RunFade draws the overlay on that canvas and destroys the canvas at the end.
 */
#include "scenes/Transition.h"

#include <memory>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace pq {

namespace {

// A one-pixel sprite of the fade colour.
std::shared_ptr<engine::Sprite> PixelSprite(engine::Color c) {
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = "TransitionPixel";
  sprite->width = sprite->height = 1;
  sprite->pixelsPerUnit = 1;
  sprite->pixelWidth = sprite->pixelHeight = 1;
  // Clamps, scales to 0..255 and rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128.
  auto byte = [](float v) { return static_cast<uint8_t>(engine::Clamp01(v) * 255.0f + 0.5f); };
  sprite->rgba = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
  return sprite;
}

}  // namespace

void Transition::Awake() {
  engine::GameObject* canvas = engine::ui::CreateCanvas("TransitionCanvas", kSortingOrder);
  canvas->DontDestroyOnLoad();
  canvasObject = canvas->handle();
}

void Transition::LoadLevel(const std::string& level, float duration, engine::Color fadeColor) {
  engine::GameObject* go = engine::GameObject::Create("Transition");
  Transition* transition = go->AddComponent<Transition>();
  transition->StartRoutine(transition->RunFade(level, duration, fadeColor));
  // Under the kept canvas this object, and with it the running fade, outlives the scene being
  // replaced.
  if (engine::GameObject* canvas = canvasObject.get()) {
    go->SetParent(canvas);
    go->SetAsLastSibling();
  }
}

engine::ui::Image* Transition::overlayImage() const {
  engine::GameObject* overlay = m_overlay.get();
  return overlay ? overlay->GetComponent<engine::ui::Image>() : nullptr;
}

// `level` is taken by value because the coroutine runs on after LoadLevel has returned, when a
// reference to the caller's string could dangle.
engine::Routine Transition::RunFade(std::string level, float duration, engine::Color fadeColor) {
  // A copy of the shared handle: another LoadLevel during this fade overwrites canvasObject, and
  // the last step must destroy this fade's own canvas.
  engine::Handle<engine::GameObject> canvas = canvasObject;
  engine::Engine& eng = engine::Engine::current();

  engine::GameObject* overlay = engine::ui::CreateUiObject("Overlay", canvas.get());
  auto* image = overlay->AddComponent<engine::ui::Image>();
  image->sprite = PixelSprite(fadeColor);
  image->color = fadeColor;
  image->SetAlpha(0);
  overlay->transform.localScale = engine::Vec3::one();
  auto* rect = engine::ui::RectOf(overlay);
  rect->sizeDelta = engine::ui::Canvas::kReferenceSize;
  overlay->SetAsFirstSibling();
  m_overlay = overlay->handle();
  // The image is reached through a handle since it may be destroyed while the routine waits
  // between frames; setAlpha then does nothing.
  auto overlayImage = engine::MakeHandle(image);
  auto setAlpha = [overlayImage](float a) {
    if (engine::ui::Image* img = overlayImage.get()) img->SetAlpha(a);
  };

  double time = 0;
  double half = duration * 0.5;
  // With duration 1, half is 0.5, so 0.1 seconds in the alpha is 0.2. A duration of 0 skips the
  // loop, and with it the division by zero.
  while (time < half) {
    time += eng.time().deltaTime;
    setAlpha(engine::Clamp01(static_cast<float>(time / half)));
    co_await engine::EndOfFrame{};
  }
  // Holds full cover for a frame before the load, so the old scene is hidden even when the loop
  // never ran.
  setAlpha(1);
  co_await engine::EndOfFrame{};

  if (eng.scenes().Has(level))
    eng.scenes().LoadScene(level);
  else
    engine::Log::Error("Transition: no scene is registered under the name \"" + level + "\"");

  time = 0;
  while (time < half) {
    time += eng.time().deltaTime;
    setAlpha(1 - engine::Clamp01(static_cast<float>(time / half)));
    co_await engine::EndOfFrame{};
  }
  setAlpha(0);
  co_await engine::EndOfFrame{};

  if (engine::GameObject* c = canvas.get()) engine::Destroy(c);
}

}  // namespace pq

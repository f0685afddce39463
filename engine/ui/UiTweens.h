// Tweens of UI elements: fades of images, texts and canvas groups, moves of the anchored
// position, and typing a text. Each tween belongs to the element's object and dies with it;
// it also stops touching the component if only the component is destroyed.
#pragma once

#include <string>

#include "engine/Tween.h"

namespace engine::ui {

class CanvasGroup;
class Graphic;
class RectTransform;
class Text;

TweenPtr TweenFade(Graphic* graphic, float toAlpha, float duration);
TweenPtr TweenFade(CanvasGroup* group, float toAlpha, float duration);
TweenPtr TweenAnchorPos(RectTransform* rect, Vec2 to, float duration);
// Types `text` into the element over `duration`, one code point at a time.
TweenPtr TweenType(Text* label, std::string text, float duration);

}  // namespace engine::ui

// Text: a UTF-8 string drawn in its rectangle. With richText on, the backend reads markup
// such as <b>, <i>, <color=#rrggbb> and <size=n>; the string itself is kept as given.
#pragma once

#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextAnchor.h"

namespace engine::ui {

class Text : public Graphic {
 public:
  Text() { color = Color::black(); }

  std::string text;
  int fontSize = 40;  // canvas units
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = false;
  bool richText = true;

  void Describe(nlohmann::json& out) const override;
};

}  // namespace engine::ui

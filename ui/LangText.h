// LangText: keeps the Text of its object in the player's language. Its fill gives the text
// (one entry of the language table, or a composed text such as "Level " and a number); it is
// written when the component is enabled and again each time the language changes
// (LangManager::kLangChanged), so a choice in the settings shows on every screen at once.
// Make one with uikit::Localize. A fill must only touch what it owns or holds by handle: it
// runs for as long as the object lives, also while the object is inactive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"

namespace pq {

class LangText : public engine::Component {
 public:
  std::function<std::string()> fill;

  // Writes fill() to the object's Text (nothing without a fill or a Text).
  void Refill();

  void Describe(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void OnEnable() override { Refill(); }
  void OnDestroy() override;
};

}  // namespace pq

// ShopItemTop2 ("Prefab/ShopItemTop2"): the shop's lives row, lives for diamonds. At full lives
// it says so ("Full Power") and its buy button goes; nothing brings the button back while
// the shop is open.
// Lifetime: a child of the shop's lives container; the shop's "CheckIsMaxLive" listener holds
// only a handle to it.
#pragma once

#include <functional>

#include "core/CurrencyStoreltemData.h"
#include "engine/Component.h"

namespace engine::ui {
class Text;
}

namespace pq {

class AnimatedButton;

class ShopItemTop2 : public engine::Component {
 public:
  engine::ui::Text* tip = nullptr;    // "+" and the lives, or "Full Power"
  engine::ui::Text* price = nullptr;  // the diamond price
  AnimatedButton* btn = nullptr;

  void Init(const CurrencyStoreltemData& item, std::function<void()> ua);
  void CheckIsMaxLive();
};

}  // namespace pq

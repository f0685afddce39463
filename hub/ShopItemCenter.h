// ShopItemCenter ("Prefab/ShopItemCenter"): one advert-paid row of the shop: the goods icon,
// the amount, and a button that shows the adverts watched today against the daily limit.
// Once the limit is reached the button takes its second background and only says so.
// Lifetime: a child of the shop's centre container.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/CurrencyStoreltemData.h"
#include "engine/Component.h"

namespace engine {
struct Sprite;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class AnimatedButton;

class ShopItemCenter : public engine::Component {
 public:
  engine::ui::Text* addNum = nullptr;  // "+" and the amount
  engine::ui::Image* icon = nullptr;
  engine::ui::Text* ads = nullptr;  // watched today "/" daily limit
  AnimatedButton* btn = nullptr;
  engine::ui::Image* btnBG = nullptr;
  // Button backgrounds: 0 available, 1 limit reached; goods icons: 0 coins, 1 diamonds,
  // 2 lives (both filled by the template).
  std::vector<std::shared_ptr<engine::Sprite>> btnBgSp;
  std::vector<std::shared_ptr<engine::Sprite>> typeSp;

  void Init(const CurrencyStoreltemData& item, std::function<void()> ua);
  void CheckIsMax(const CurrencyStoreltemData& item, int vdoNum);
};

}  // namespace pq

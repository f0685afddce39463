#include "hub/ShopItemCenter.h"

#include <string>

#include "core/GameRoot.h"
#include "core/ReplyReader.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/AnimatedButton.h"

namespace pq {

namespace {

struct GoodsIcon {
  int index;
  engine::Vec2 size;
};

// The icon of a goods type, or index -1 to keep the template's own.
GoodsIcon IconOf(int goodsType) {
  switch (goodsType) {
    case 6:
      return {2, {96, 77}};
    case 5:
      return {1, {97, 77}};
    case 1:
      return {0, {86, 89}};
    default:
      return {-1, {}};
  }
}

}  // namespace

void ShopItemCenter::Init(const CurrencyStoreltemData& item, std::function<void()> ua) {
  GoodsIcon choice = IconOf(item.goodsType);
  if (icon && choice.index >= 0 && choice.index < static_cast<int>(typeSp.size())) {
    icon->sprite = typeSp[choice.index];
    if (auto* rect = engine::ui::RectOf(icon->gameObject())) rect->sizeDelta = choice.size;
  }
  if (addNum) addNum->text = "+" + std::to_string(item.goodsNum);
  if (ads) ads->text = std::to_string(item.currentVodNum) + "/" + item.goodsPrice.value_or("");
  if (btn) {
    btn->onClick().RemoveAllListeners();
    btn->onClick().AddListener(std::move(ua));
  }
  CheckIsMax(item, item.currentVodNum);
}

void ShopItemCenter::CheckIsMax(const CurrencyStoreltemData& item, int vdoNum) {
  // A limit that is not a whole number never matches a count: the row stays available and
  // the server refuses past its own limit.
  auto limit = ReplyReader::ParseInt(item.goodsPrice.value_or(""));
  if (limit && item.currentVodNum == *limit) {
    if (btnBG && btnBgSp.size() > 1) btnBG->sprite = btnBgSp[1];
    if (btn) {
      btn->onClick().RemoveAllListeners();
      btn->onClick().AddListener([] {
        if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(10010);
      });
    }
  }
  if (ads) ads->text = std::to_string(vdoNum) + "/" + item.goodsPrice.value_or("");
}

}  // namespace pq

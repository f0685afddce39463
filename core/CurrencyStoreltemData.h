// CurrencyStoreltemData: one good of the shop as the server lists it, filled from JSON by
// field name (a missing or null member keeps its default). Plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/JsonManager.h"

namespace pq {

struct CurrencyStoreltemData {
  std::optional<std::string> goodsId;
  std::optional<std::string> goodsIcon;  // image address
  std::int32_t goodsType = 0;
  std::int32_t goodsNum = 0;              // amount granted
  std::optional<std::string> goodsPrice;  // price as display text (for advert goods: adverts per day)
  std::int32_t currentVodNum = 0;         // adverts watched toward this good; sent as "vdoNum"
  std::int32_t goodsUseType = 0;          // 1: listed in the shop's centre list
  bool isUnlock = false;
};

void to_json(Json& j, const CurrencyStoreltemData& d);
void from_json(const Json& j, CurrencyStoreltemData& d);

}  // namespace pq

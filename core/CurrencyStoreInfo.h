// CurrencyStoreInfo: the shop's goods as the last shop list brought them, each dictionary
// keyed by goodsId in list order. Owned by UserManager and replaced whole by every shop list.
#pragma once

#include <string>

#include "core/CurrencyStoreltemData.h"
#include "framework/OrderedDict.h"

namespace pq {

class CurrencyStoreInfo {
 public:
  using Goods = OrderedDict<std::string, CurrencyStoreltemData>;

  Goods diamondDic;   // "diamondList"
  Goods adDic;        // "adList"
  Goods physicalDic;  // "physicalList"
  Goods goldDic;      // "goldList"
  Goods propDic;      // stays empty
  Goods cenDic;       // the centre list: every gold good, and physical or diamond goods of use type 1

  // The shop's red dot: some centre-list good still has adverts left today (its watched count
  // differs from the number in its price text). False when the centre list is empty.
  bool CheckShopRedDot() const;
};

void to_json(Json& j, const CurrencyStoreInfo& info);

}  // namespace pq

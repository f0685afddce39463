#include "core/CurrencyStoreInfo.h"

#include "core/ReplyReader.h"

namespace pq {

void to_json(Json& j, const CurrencyStoreltemData& d) {
  j = {{"goodsId", d.goodsId},           {"goodsIcon", d.goodsIcon},   {"goodsType", d.goodsType},
       {"goodsNum", d.goodsNum},         {"goodsPrice", d.goodsPrice}, {"currentVodNum", d.currentVodNum},
       {"goodsUseType", d.goodsUseType}, {"isUnlock", d.isUnlock}};
}

void from_json(const Json& j, CurrencyStoreltemData& d) {
  ReplyReader::FieldText(j, "goodsId", d.goodsId);
  ReplyReader::FieldText(j, "goodsIcon", d.goodsIcon);
  ReplyReader::FieldInt(j, "goodsType", d.goodsType);
  ReplyReader::FieldInt(j, "goodsNum", d.goodsNum);
  ReplyReader::FieldText(j, "goodsPrice", d.goodsPrice);
  ReplyReader::FieldInt(j, "currentVodNum", d.currentVodNum);
  ReplyReader::FieldInt(j, "goodsUseType", d.goodsUseType);
  ReplyReader::FieldBool(j, "isUnlock", d.isUnlock);
}

bool CurrencyStoreInfo::CheckShopRedDot() const {
  for (const auto& [id, good] : cenDic) {
    // A price text that is not a number (a diamond price shown as text) cannot equal a count.
    auto limit = ReplyReader::ParseInt(good.goodsPrice.value_or(""));
    if (!limit || *limit != good.currentVodNum) return true;
  }
  return false;
}

void to_json(Json& j, const CurrencyStoreInfo& info) {
  auto list = [](const CurrencyStoreInfo::Goods& goods) {
    Json out = Json::array();
    for (const auto& [id, good] : goods) out.push_back(good);
    return out;
  };
  j = {{"goldDic", list(info.goldDic)}, {"physicalDic", list(info.physicalDic)}, {"diamondDic", list(info.diamondDic)},
       {"adDic", list(info.adDic)},     {"propDic", list(info.propDic)},         {"cenDic", list(info.cenDic)}};
}

}  // namespace pq

/*
 * Converts shop goods between JSON and their in-memory form and decides whether the shop shows its
 * red dot. A single good can be read and written; the whole shop is only written, and its writer
 * relies on the good's own writer for the entries of all six dictionaries. The red dot depends on
 * the centre list alone.
 */
#include "core/CurrencyStoreInfo.h"

#include "core/ReplyReader.h"
#include "protocol/Replies.h"

namespace pq {

void to_json(Json& j, const CurrencyStoreltemData& d) {
  j = {{"goodsId", d.goodsId},           {"goodsIcon", d.goodsIcon},   {"goodsType", d.goodsType},
       {"goodsNum", d.goodsNum},         {"goodsPrice", d.goodsPrice}, {"currentVodNum", d.currentVodNum},
       {"goodsUseType", d.goodsUseType}, {"isUnlock", d.isUnlock}};
}

void from_json(const Json& j, CurrencyStoreltemData& d) {
  ReplyReader::Field(j, protocol::Goods::goodsId, d.goodsId);
  ReplyReader::Field(j, protocol::Goods::goodsIcon, d.goodsIcon);
  ReplyReader::Field(j, protocol::Goods::goodsType, d.goodsType);
  ReplyReader::Field(j, protocol::Goods::goodsNum, d.goodsNum);
  ReplyReader::Field(j, protocol::Goods::goodsPrice, d.goodsPrice);
  ReplyReader::Field(j, protocol::Goods::currentVodNum, d.currentVodNum);
  ReplyReader::Field(j, protocol::Goods::goodsUseType, d.goodsUseType);
  ReplyReader::Field(j, protocol::Goods::isUnlock, d.isUnlock);
}

bool CurrencyStoreInfo::CheckShopRedDot() const {
  for (const auto& [id, good] : cenDic) {
    // A price text that is not a number (a diamond price shown as text) cannot equal a count.
    auto limit = ReplyReader::ParseInt(good.goodsPrice.value_or(""));
    // A price text of "5" with 3 adverts watched lights the dot; with 5 watched the loop goes on
    // to the next good.
    if (!limit || *limit != good.currentVodNum) return true;
  }
  return false;
}

void to_json(Json& j, const CurrencyStoreInfo& info) {
  auto list = [](const CurrencyStoreInfo::Goods& goods) {
    // Starting from an array keeps an empty dictionary as [] instead of null. The keys are
    // dropped, since each good carries its own goodsId.
    Json out = Json::array();
    for (const auto& [id, good] : goods) out.push_back(good);
    return out;
  };
  j = {{"goldDic", list(info.goldDic)}, {"physicalDic", list(info.physicalDic)}, {"diamondDic", list(info.diamondDic)},
       {"adDic", list(info.adDic)},     {"propDic", list(info.propDic)},         {"cenDic", list(info.cenDic)}};
}

}  // namespace pq

// AllProp: the props (boosters) the player owns, as the last prop list brought them; buying
// and using a prop update the counts in place. Owned by UserManager.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/JsonManager.h"

namespace pq {

struct PropItem {
  std::int32_t propId = 0;
  std::int32_t propNum = 0;  // count owned
};

class AllProp {
 public:
  std::vector<PropItem> props;

  // The count of the first prop of that id in list order; 0 when there is none.
  std::int32_t SelPropNum(std::int32_t id) const;
};

void to_json(Json& j, const PropItem& p);
void from_json(const Json& j, PropItem& p);

}  // namespace pq

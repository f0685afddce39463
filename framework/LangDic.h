// The built-in text table of the game's screens: numeric key -> the text in three languages.
// Filled completely by the constructor and never changed afterwards.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/LangItem.h"

namespace pq {

class LangDic {
 public:
  LangDic();

  std::unordered_map<int32_t, LangItem> dic;
};

}  // namespace pq

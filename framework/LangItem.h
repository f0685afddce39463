// One entry of the text table: the same text in English, Simplified Chinese and Traditional
// Chinese. Plain value; copies are independent.
#pragma once

#include <string>
#include <utility>

namespace pq {

class LangItem {
 public:
  LangItem(std::string e, std::string z, std::string t) : en(std::move(e)), zh(std::move(z)), tc(std::move(t)) {}

  std::string en;
  std::string zh;
  std::string tc;
};

}  // namespace pq

// LogMgr: diagnostic lines of the game, written to the engine's log only while the root
// object's isLog switch is on. The root installs the switch when it is created; until then
// nothing is written.
#pragma once

#include <functional>
#include <string>

#include "framework/BaseManager.h"

namespace pq {

class LogMgr : public BaseManager<LogMgr> {
 public:
  // Reads GameRoot.isLog; set by the root object.
  std::function<bool()> isLogSwitch;

  void Log(const std::string& str) const;

 private:
  friend class BaseManager<LogMgr>;
  LogMgr() = default;
};

}  // namespace pq

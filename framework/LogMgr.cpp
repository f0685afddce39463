/*
 * Writes a line only if a switch is installed and returns true; calling an empty std::function
 * would throw.
 */
#include "framework/LogMgr.h"

#include "engine/Log.h"

namespace pq {

void LogMgr::Log(const std::string& str) const {
  if (isLogSwitch && isLogSwitch()) engine::Log::Info(str);
}

}  // namespace pq

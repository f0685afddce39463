/*
 * Starts analytics with the component's key at each enable; once started, further enables only log
 * a warning.
 */
#include "ads/FlurryStart.h"

#include "ads/analytics/FlurrySdk.h"

namespace pq {

void FlurryStart::OnEnable() {
  FlurrySdk::Builder()
      .WithCrashReporting(true)
      .WithLogEnabled(true)
      .WithLogLevel(FlurryLogLevel::Verbose)
      .WithMessaging(true)
      .Start(FLURRY_API_KEY);
}

}  // namespace pq

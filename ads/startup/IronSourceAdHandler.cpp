/*
 * Forwards the engine's pause and resume notices to the IronSource SDK.
 */
#include "ads/startup/IronSourceAdHandler.h"

#include "ads/networks/IronSourceSdk.h"

namespace pq {

void IronSourceAdHandler::OnApplicationPause(bool paused) { IronSourceSdk::OnApplicationPause(paused); }

}  // namespace pq

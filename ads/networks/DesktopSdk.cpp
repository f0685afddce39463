/*
 * Later answers are produced by wrapping a notice in a routine that the KoraAdsManager object runs
 * once its wait in game time is over. Start-up answers take the same path, steered by a
 * process-wide table of scripts that callers change through references.
 */
#include "ads/networks/DesktopSdk.h"

#include <array>
#include <utility>

#include "engine/Log.h"
#include "engine/Routine.h"

namespace pq {

namespace {

std::array<NetworkScript, 7>& Scripts() {
  static std::array<NetworkScript, 7> scripts{};
  return scripts;
}

engine::Routine Delayed(double seconds, std::function<void()> notice) {
  co_await engine::WaitForSeconds{seconds};
  notice();
}

}  // namespace

// The modulo keeps the index within the seven slots; a value of 7 would share slot 0.
NetworkScript& DesktopSdk::Script(AdsPlatform platform) { return Scripts()[static_cast<size_t>(platform) % 7]; }

void DesktopSdk::ResetScripts() { Scripts().fill(NetworkScript{}); }

void DesktopSdk::After(double seconds, std::function<void()> notice) {
  KoraAdsManager* host = KoraAdsManager::Instance.get();
  if (!host) {
    engine::Log::Warning("an advert network has no KoraAdsManager to answer from: its notice is dropped");
    return;
  }
  host->StartRoutine(Delayed(seconds, std::move(notice)));
}

void DesktopSdk::AnswerStart(AdsPlatform platform, std::function<void(bool started)> notice) {
  // Copied, so changing the script during the wait does not alter this answer.
  const NetworkScript script = Script(platform);
  if (script.start == NetworkScript::Start::Never) return;
  const bool started = script.start == NetworkScript::Start::Succeed;
  After(script.startSeconds, [notice = std::move(notice), started] { notice(started); });
}

}  // namespace pq

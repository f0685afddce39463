/*
 * Passes device queries and the store jump on to the shared DesktopHelper, and turns a failed
 * identity lookup into log lines and an empty text.
 */
#include "platform/AndroidManager.h"

#include <exception>

#include "framework/LogMgr.h"
#include "platform/DesktopHelper.h"

namespace pq {

// A successful identity carries its own quote marks, so the empty text can only mean failure.
std::string AndroidManager::GetDevice() {
  try {
    std::string device = DesktopHelper::Instance().DeviceIdentity();
    LogMgr::GetInstance().Log("AutoDeviceId:" + device);
    return device;
  } catch (const std::exception& e) {
    // The phone logs the error and then its stack; here the second line says where it failed.
    LogMgr::GetInstance().Log(std::string("AutoDevice失败:") + e.what());
    LogMgr::GetInstance().Log("AutoDevice失败:" + std::string(e.what()) + "\n  at AndroidManager::GetDevice");
    return "";
  }
}

std::optional<std::string> AndroidManager::GetLanguage() const { return DesktopHelper::Instance().DeviceLanguage(); }

void AndroidManager::JumpAndroidMarketShop(const std::string& appPackage, const std::string& marketPackage) {
  DesktopHelper& helper = DesktopHelper::Instance();
  // OpenUrl records each address it is asked for, even with opening switched off; returning here
  // keeps such jumps out of that record.
  if (!helper.settings().openUrls || helper.settings().storeUrl.empty()) return;
  helper.OpenUrl(helper.settings().storeUrl);
}

}  // namespace pq

/*
 * Forwards each call on the game's bridge to the shared DesktopHelper and keeps no state of its
 * own. Calls that are answered later first pack the game's callbacks into an adapter struct. A
 * lambda holding a copy of that adapter then goes to DesktopHelper, so the callbacks outlive the
 * call that set them. Login and picture selection hand over the failure or cancel side only, as
 * the desktop has neither.
 */
#include "platform/KoraOnlineGameHelper.h"

#include "platform/DesktopHelper.h"

namespace pq {

KoraOnlineGameHelper& KoraOnlineGameHelper::Instance() {
  static KoraOnlineGameHelper instance;
  return instance;
}

// No app type was given; nullopt keeps that apart from a real type of 0.
void KoraOnlineGameHelper::Init(bool isDebug) { DesktopHelper::Instance().Init(isDebug, std::nullopt); }

void KoraOnlineGameHelper::Init(bool isDebug, std::int32_t appType) {
  DesktopHelper::Instance().Init(isDebug, appType);
}

void KoraOnlineGameHelper::InitInstallReferrer(StringCallback callback) {
  InstallReferrerCallback adapter{std::move(callback)};
  DesktopHelper& library = DesktopHelper::Instance();
  // Set before StartReferrer, which answers whichever callback is current; in the other order an
  // earlier callback, or none, could be answered.
  library.SetReferrerCallback([adapter](const std::string& json) { adapter.success(json); });
  library.StartReferrer();
}

void KoraOnlineGameHelper::OpenPictureSelector(StringCallback resultAction, std::function<void()> cancelAction) {
  PictureCallback adapter{std::move(resultAction), std::move(cancelAction)};
  DesktopHelper::Instance().OpenGallery([adapter] { adapter.onCancel(); });
}

void KoraOnlineGameHelper::GoogleLogin(const std::string& token, LoginSuccess success, LoginFail fail) {
  LoginCallback adapter{std::move(success), std::move(fail)};
  // The login type comes back through LoginFailCall, so one fail handler can serve both logins.
  DesktopHelper::Instance().Login(DesktopHelper::kGoogleLogin,
                                  [adapter](std::int32_t type) { adapter.LoginFailCall(type); });
}

void KoraOnlineGameHelper::FackbookLogin(const std::string& appId, const std::string& clientToken, LoginSuccess success,
                                         LoginFail fail) {
  LoginCallback adapter{std::move(success), std::move(fail)};
  DesktopHelper::Instance().Login(DesktopHelper::kFacebookLogin,
                                  [adapter](std::int32_t type) { adapter.LoginFailCall(type); });
}

void KoraOnlineGameHelper::InitStatistics(const std::string& key) { DesktopHelper::Instance().InitStatistics(key); }
void KoraOnlineGameHelper::setStatisticsToken(const std::string& token) { DesktopHelper::Instance().SetToken(token); }
void KoraOnlineGameHelper::UpdateLevel(std::int32_t level) { DesktopHelper::Instance().UpdateLevel(level); }
void KoraOnlineGameHelper::UpdateLuckWheel() { DesktopHelper::Instance().UpdateLuckWheel(); }
void KoraOnlineGameHelper::WatchAdVideo() { DesktopHelper::Instance().WatchAdVideo(); }
std::string KoraOnlineGameHelper::GetToken() { return DesktopHelper::Instance().GetToken(); }
bool KoraOnlineGameHelper::GetHasToken() { return DesktopHelper::Instance().GetHasToken(); }

}  // namespace pq

// KoraOnlineGameHelper: the game's side of the maker's native helper library: start-up,
// install referrer, picture selection, Google and Facebook login, statistics. On the desktop
// the library's work is done by DesktopHelper (see docs/desktop-bridge.md).
//
// Threads: the library answers install referrer, login and picture selection on a thread of
// its own and the adapters below call the game's callbacks right there, not on the main
// thread: a callback may only store what it gets and leave the rest to the main thread.
// All calls into the bridge come from the main thread. One shared instance (Instance()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pq {

class KoraOnlineGameHelper {
 public:
  using StringCallback = std::function<void(const std::string&)>;
  using LoginSuccess = std::function<void(std::int32_t type, const std::string& accessId, const std::string& avatarUrl,
                                          const std::string& userName)>;
  using LoginFail = std::function<void(std::int32_t type)>;

  // The library's callback interfaces: each forwards to the callbacks it was built with,
  // skipping absent ones.
  struct InstallReferrerCallback {
    StringCallback callback;
    void success(const std::string& json) const {
      if (callback) callback(json);
    }
  };
  struct PictureCallback {
    StringCallback resultAction;
    std::function<void()> cancelAction;
    void onResult(const std::string& path) const {
      if (resultAction) resultAction(path);
    }
    void onCancel() const {
      if (cancelAction) cancelAction();
    }
  };
  struct LoginCallback {
    LoginSuccess success;
    LoginFail fail;
    void LoginSuccessCall(std::int32_t type, const std::string& accessId, const std::string& avatarUrl,
                          const std::string& userName) const {
      if (success) success(type, accessId, avatarUrl, userName);
    }
    void LoginFailCall(std::int32_t type) const {
      if (fail) fail(type);
    }
  };

  static KoraOnlineGameHelper& Instance();

  void Init(bool isDebug);
  void Init(bool isDebug, std::int32_t appType);
  // Replaces the referrer callback and starts the query again; `callback` later gets the
  // referrer text once, on the library's thread.
  void InitInstallReferrer(StringCallback callback);
  void OpenPictureSelector(StringCallback resultAction, std::function<void()> cancelAction);
  void GoogleLogin(const std::string& token, LoginSuccess success, LoginFail fail);
  // Sends appId and "fb" followed by appId, as the library expects.
  void FackbookLogin(const std::string& appId, const std::string& clientToken, LoginSuccess success, LoginFail fail);
  void InitStatistics(const std::string& key);
  void setStatisticsToken(const std::string& token);
  void UpdateLevel(std::int32_t level);
  void UpdateLuckWheel();
  void WatchAdVideo();
  std::string GetToken();
  bool GetHasToken();

 private:
  KoraOnlineGameHelper() = default;
};

}  // namespace pq

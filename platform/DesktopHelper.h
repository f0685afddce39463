// DesktopHelper: what the phone's native helper library does, done on the desktop. The bridge
// classes (KoraOnlineGameHelper, AndroidManager) call it where the phone build calls into the
// library: device identity, install referrer, device language, login and picture selection,
// statistics, and opening the store page.
//
// Threads: like the library, it answers its asynchronous operations (install referrer, login,
// picture selection) from threads of its own; the callbacks it is given must only store what
// they receive. Those threads are joined by JoinThreads() and when the helper is destroyed.
// Everything else is called from the main thread. One shared instance (Instance()), set up by
// the game's installation with Configure before the first scene starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pq {

struct DesktopHelperSettings {
  // Where the installation's device identity is kept; empty: in memory for this process.
  std::filesystem::path dataDir;
  // The install referrer this installation reports (the text the phone's store would hand
  // over); empty: none, and the referrer query never answers.
  std::string installReferrer;
  // The store page of the game; opened by JumpAndroidMarketShop.
  std::string storeUrl;
  // False in headless runs: nothing is opened in a browser.
  bool openUrls = false;
  // Reads the environment (LC_ALL, LC_MESSAGES, LANG); empty: the process environment.
  std::function<std::optional<std::string>(const char* name)> environment;
};

class DesktopHelper {
 public:
  static DesktopHelper& Instance();

  DesktopHelper() = default;
  ~DesktopHelper();
  DesktopHelper(const DesktopHelper&) = delete;
  DesktopHelper& operator=(const DesktopHelper&) = delete;

  // Sets the helper up afresh (waiting for its threads first); nothing of an earlier
  // configuration is kept.
  void Configure(DesktopHelperSettings settings);
  const DesktopHelperSettings& settings() const { return settings_; }

  // ---- the main helper ----
  void Init(bool isDebug, std::optional<std::int32_t> appType);
  bool initialised() const { return initialised_; }
  void InitStatistics(const std::string& key);
  void SetToken(const std::string& token);
  std::string GetToken() const;
  bool GetHasToken() const;
  // Statistics calls; counted here, reported nowhere.
  void UpdateLevel(std::int32_t level);
  void UpdateLuckWheel();
  void WatchAdVideo();
  struct Statistics {
    std::int32_t lastLevel = 0;
    int luckWheel = 0;
    int adVideos = 0;
  };
  Statistics statistics() const { return stats_; }

  // ---- install referrer ----
  // The callback that the next start answers (replacing any earlier one).
  void SetReferrerCallback(std::function<void(const std::string&)> callback);
  // Answers the current callback once, from a thread of its own, with the configured
  // referrer text. Without a configured referrer nothing is ever answered.
  void StartReferrer();

  // ---- device identity ----
  // The installation's identity as a JSON string value (a quoted text): 128 random bits in
  // hexadecimal, made on first use and kept in the data directory, unrelated to anything
  // of the machine. Throws std::runtime_error when it can be neither read nor made.
  std::string DeviceIdentity();

  // ---- device language ----
  // "zh" (Simplified Chinese regions and plain zh), "tc" (Taiwan, Hong Kong, Macao), or the
  // language part of the user's locale ("fr"); empty when no locale names a language.
  std::optional<std::string> DeviceLanguage() const;
  static std::optional<std::string> LanguageOfLocale(const std::string& locale);

  // ---- login and pictures: the desktop has neither, so each answers with failure ----
  // Login types handed back with the outcome.
  static constexpr std::int32_t kGoogleLogin = 2;
  static constexpr std::int32_t kFacebookLogin = 3;
  void Login(std::int32_t type, std::function<void(std::int32_t type)> fail);
  void OpenGallery(std::function<void()> cancel);

  // ---- the system browser ----
  // Opens `url` (http or https only) with xdg-open, without a shell; false when not opened
  // (headless, another scheme, xdg-open could not be started, or it found no browser that
  // would start: said in the log). Waits up to a second and a half to hear from xdg-open.
  bool OpenUrl(const std::string& url);
  // Every address OpenUrl was asked for since the last Configure, opened or not (headless runs
  // open none, and the automation state shows what would have been).
  const std::vector<std::string>& urlsAsked() const { return urlsAsked_; }

  // Waits for every thread the helper started.
  void JoinThreads();

 private:
  void RunOnThread(std::function<void()> work);
  std::optional<std::string> Env(const char* name) const;

  DesktopHelperSettings settings_;
  bool initialised_ = false;
  bool debug_ = false;
  std::string statisticsKey_;
  std::optional<std::string> statisticsToken_;
  Statistics stats_;
  std::string memoryIdentity_;  // when no data directory is configured
  std::vector<std::string> urlsAsked_;

  std::mutex mutex_;  // guards the referrer callback and the thread list
  std::function<void(const std::string&)> referrerCallback_;
  std::vector<std::thread> threads_;
};

}  // namespace pq

// FlurrySdk: the game's analytics on the desktop. There is no analytics SDK for Linux, so this
// small layer of our own keeps what a phone's SDK would report: the session start (when, the
// last 4 characters of the key, the start-up configuration) and every event, one JSON line
// each, appended to analytics.jsonl in the installation's data directory (the desktop
// helper's). Nothing goes over the network.
//
// Started once per process with a key of 20 upper-case letters and digits; another key is
// refused with an error in the log, and the layer stays off: LogEvent then does nothing. An
// empty key means no analytics (said once in the log). A line that cannot be written is
// logged once and dropped; the game goes on. Main thread only; the state is process-wide.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace pq {

enum class FlurryLogLevel { Verbose, Debug, Info, Warning, Error, Assert };

// A message of in-app messaging; the desktop has none to deliver.
struct FlurryMessage {
  std::string id;
  std::string text;
};

struct FlurryConfig {
  bool crashReporting = false;
  bool logging = false;
  FlurryLogLevel logLevel = FlurryLogLevel::Warning;
  bool messaging = false;
  std::function<void(const FlurryMessage&)> messagingListener;  // empty: messages go unheard
};

class FlurrySdk {
 public:
  // The start-up configuration, step by step, then Start.
  class Builder {
   public:
    Builder& WithCrashReporting(bool on);
    Builder& WithLogEnabled(bool on);
    Builder& WithLogLevel(FlurryLogLevel level);
    Builder& WithMessaging(bool on, std::function<void(const FlurryMessage&)> listener = {});
    const FlurryConfig& config() const { return config_; }
    // Starts the analytics with `apiKey`; false when it is refused or started already.
    bool Start(const std::string& apiKey) const;

   private:
    FlurryConfig config_;
  };

  // 20 characters, each an upper-case letter or a digit.
  static bool IsValidKey(const std::string& apiKey);
  static bool started();
  static const FlurryConfig& config();
  // The file the lines go to; empty until started (or without a data directory).
  static const std::filesystem::path& file();
  // One event line; nothing when not started.
  static void LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters = {});
  // Not started, nothing kept (tests).
  static void Reset();
};

const char* ToString(FlurryLogLevel level);

}  // namespace pq

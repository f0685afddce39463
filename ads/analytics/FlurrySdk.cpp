/*
 * Records analytics as JSON lines in a file of the data directory, from one state shared by the
 * whole process. The builder only gathers settings; Start checks the key, copies the settings into
 * the state, chooses the file and writes a session line. LogEvent adds event lines and does
 * nothing until a start has succeeded.
 */
#include "ads/analytics/FlurrySdk.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/Log.h"
#include "platform/DesktopHelper.h"

namespace pq {

namespace {

constexpr const char* kFileName = "analytics.jsonl";

struct State {
  bool started = false;
  bool writeFailed = false;  // logged once; later failures are silent
  FlurryConfig config;
  std::filesystem::path file;
};

// Created at first use and never replaced as an object, so the references given out by config()
// and file() stay valid; Reset only changes what they show.
State& Analytics() {
  static State state;
  return state;
}

// Wall-clock time in UTC, to the second: "2026-12-26T02:40:00Z".
std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Appends one line; a failure is reported the first time only.
void Append(const nlohmann::json& line) {
  State& s = Analytics();
  // No path means there is no data directory: recording is off, which is not an error.
  if (s.file.empty()) return;
  std::ofstream out(s.file, std::ios::app);
  // Appending keeps the lines of earlier sessions. The flush makes a write error show in the
  // stream's state before the test below.
  if (out) out << line.dump() << '\n' << std::flush;
  if (out) return;
  if (!s.writeFailed) engine::Log::Error("analytics: cannot write " + s.file.string() + ": the events are not kept");
  s.writeFailed = true;
}

}  // namespace

const char* ToString(FlurryLogLevel level) {
  switch (level) {
    case FlurryLogLevel::Verbose:
      return "verbose";
    case FlurryLogLevel::Debug:
      return "debug";
    case FlurryLogLevel::Info:
      return "info";
    case FlurryLogLevel::Warning:
      return "warning";
    case FlurryLogLevel::Error:
      return "error";
    case FlurryLogLevel::Assert:
      return "assert";
  }
  return "warning";
}

FlurrySdk::Builder& FlurrySdk::Builder::WithCrashReporting(bool on) {
  config_.crashReporting = on;
  return *this;
}

FlurrySdk::Builder& FlurrySdk::Builder::WithLogEnabled(bool on) {
  config_.logging = on;
  return *this;
}

FlurrySdk::Builder& FlurrySdk::Builder::WithLogLevel(FlurryLogLevel level) {
  config_.logLevel = level;
  return *this;
}

FlurrySdk::Builder& FlurrySdk::Builder::WithMessaging(bool on, std::function<void(const FlurryMessage&)> listener) {
  config_.messaging = on;
  config_.messagingListener = std::move(listener);
  return *this;
}

// A refused start leaves the state untouched, so a later call with a valid key can still succeed.
bool FlurrySdk::Builder::Start(const std::string& apiKey) const {
  State& s = Analytics();
  if (s.started) {
    engine::Log::Warning("analytics: started already; the second start is ignored");
    return false;
  }
  if (apiKey.empty()) {
    engine::Log::Info("analytics: no key set (analyticsKey in the client configuration), so no analytics");
    return false;
  }
  if (!IsValidKey(apiKey)) {
    // The key itself stays out of the log.
    engine::Log::Error("analytics: the key is refused: it must be 20 upper-case letters and digits (it has " +
                       std::to_string(apiKey.size()) + " characters); analytics stay off");
    return false;
  }
  s.started = true;
  s.writeFailed = false;
  s.config = config_;

  const std::filesystem::path& dir = DesktopHelper::Instance().settings().dataDir;
  if (dir.empty()) {
    engine::Log::Info("analytics: no data directory, so nothing is recorded");
  } else {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // a failure shows at the first write
    s.file = dir / kFileName;
  }
  if (s.config.logging)
    engine::Log::Info(std::string("analytics: started, log level ") + ToString(s.config.logLevel) + ", recording to " +
                      (s.file.empty() ? "nowhere" : s.file.string()));

  // Only the key's last four characters are recorded. The length check above makes the substring
  // valid: it starts at 20 - 4 = 16.
  nlohmann::json line = {{"type", "session"},
                         {"time", UtcNow()},
                         {"key", apiKey.substr(apiKey.size() - 4)},
                         {"config",
                          {{"crashReporting", s.config.crashReporting},
                           {"logging", s.config.logging},
                           {"logLevel", ToString(s.config.logLevel)},
                           {"messaging", s.config.messaging},
                           {"messagingListener", static_cast<bool>(s.config.messagingListener)}}}};
  Append(line);
  return true;
}

// Compares plain character ranges, so the result does not depend on the locale; lower-case letters
// and spaces are refused.
bool FlurrySdk::IsValidKey(const std::string& apiKey) {
  if (apiKey.size() != 20) return false;
  for (char c : apiKey)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool FlurrySdk::started() { return Analytics().started; }

const FlurryConfig& FlurrySdk::config() { return Analytics().config; }

const std::filesystem::path& FlurrySdk::file() { return Analytics().file; }

void FlurrySdk::LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
  State& s = Analytics();
  if (!s.started) return;
  // The settings limit only this log line; the event is recorded whatever they are. The comparison
  // needs the more detailed levels to have the lower values.
  if (s.config.logging && s.config.logLevel <= FlurryLogLevel::Debug) engine::Log::Debug("analytics: event " + name);
  Append({{"type", "event"}, {"time", UtcNow()}, {"name", name}, {"parameters", parameters}});
}

// Clears the started flag, settings and path together, so Start can run again; lines already
// written stay on disk.
void FlurrySdk::Reset() { Analytics() = State{}; }

}  // namespace pq

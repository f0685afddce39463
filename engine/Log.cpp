/*
 * Sends each line to a coloured stderr logger and then to the registered sinks, all held in one
 * process-wide state. The level helpers funnel into Write, so console switching and sink delivery
 * are decided there alone.
 */
#include "engine/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <memory>

namespace engine {
namespace {

struct LogState {
  std::shared_ptr<spdlog::logger> console = spdlog::stderr_color_mt("pebblequest");
  bool consoleOn = true;
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
};

LogState& State() {
  // Built on first use, so logging works even from another file's static initialiser.
  static LogState state;
  return state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view line) {
  LogState& s = State();
  // The line is passed as an argument, not as the format, so braces in it are printed literally.
  if (s.consoleOn) s.console->log(ToSpd(level), "{}", line);
  // Copy: a sink may remove itself while we walk them.
  auto sinks = s.sinks;
  // Walking the copy means a sink removed during this loop still gets the current line.
  for (auto& [id, sink] : sinks) sink(level, line);
}

void Log::Info(std::string_view line) { Write(LogLevel::Info, line); }
void Log::Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Log::Error(std::string_view line) { Write(LogLevel::Error, line); }
void Log::Debug(std::string_view line) { Write(LogLevel::Debug, line); }

int Log::AddSink(Sink sink) {
  LogState& s = State();
  // Ids count up and are not reused, so a stale id cannot remove a newer sink.
  int id = s.nextId++;
  s.sinks[id] = std::move(sink);
  return id;
}

void Log::RemoveSink(int id) { State().sinks.erase(id); }
void Log::SetConsoleEnabled(bool on) { State().consoleOn = on; }

}  // namespace engine

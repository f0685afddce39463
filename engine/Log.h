// The engine's log sink. Lines go to standard error (standard output is reserved for the
// automation channel) and to any extra sinks added, e.g. by tests that read what was logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view line);
  static void Warning(std::string_view line);
  static void Error(std::string_view line);
  static void Debug(std::string_view line);
  static void Write(LogLevel level, std::string_view line);

  // Adds a sink that sees every line; returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Silences standard error (tests and benchmarks); extra sinks still see every line.
  static void SetConsoleEnabled(bool on);
};

}  // namespace engine

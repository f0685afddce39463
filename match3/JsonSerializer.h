// JsonSerializer: turns JSON text into the match-3 records and keeps the message of the last
// failure. One serializer serves several loads (the scene makes one for the configuration and
// the level); each load clears the previous message.
#pragma once

#include <optional>
#include <string>

#include "framework/JsonManager.h"

namespace pq {

class JsonSerializer {
 public:
  // The record in `text`, or nothing when the text is not JSON or does not fit the record;
  // `name` (e.g. "Levels/3") starts the message left in lastError().
  template <class T>
  std::optional<T> Deserialize(const std::string& text, const std::string& name) {
    lastError_.clear();
    try {
      Json j = Json::parse(text);
      T value{};
      ReadJsonValue(j, "", value);
      if (std::string why = Check(value); !why.empty()) {
        lastError_ = name + ": " + why;
        return std::nullopt;
      }
      return value;
    } catch (const nlohmann::json::parse_error& e) {
      lastError_ = name + ": not valid JSON (" + ParseMessage(e) + ")";
    } catch (const std::exception& e) {
      lastError_ = name + ": " + e.what();
    }
    return std::nullopt;
  }

  const std::string& lastError() const { return lastError_; }
  void SetError(std::string message) { lastError_ = std::move(message); }

 private:
  // Records with a Validate() have it checked after reading.
  template <class T>
  static std::string Check(const T& value) {
    if constexpr (requires { value.Validate(); })
      return value.Validate();
    else
      return "";
  }
  static std::string ParseMessage(const nlohmann::json::parse_error& e);

  std::string lastError_;
};

}  // namespace pq

// The result of one economy operation: either success with the "data" member of the reply, or a
// refusal with a message fit to show the player as it is. Some refusals still carry "data"
// (the wheel spin, the task list and the gift-card conditions), because the client reads "data"
// before it looks at the code.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace pqserver {

struct Outcome {
  bool ok = false;
  std::string message;
  nlohmann::ordered_json data;  // null when the reply has no "data" to give

  static Outcome Success(nlohmann::ordered_json data) { return Outcome{true, "success", std::move(data)}; }
  static Outcome Refusal(std::string message, nlohmann::ordered_json data = nullptr) {
    return Outcome{false, std::move(message), std::move(data)};
  }
};

}  // namespace pqserver

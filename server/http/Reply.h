// The one reply shape of every game endpoint, {"code", "message", "data"}: code 1 is success,
// any other code a refusal whose message the client shows to the player as it is. A refusal
// always carries "data" (an empty object unless there is more to say), because some client
// handlers read "data" before they look at the code.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "protocol/Replies.h"
#include "server/http/HttpMessage.h"

namespace pqserver {

class Reply {
 public:
  using Envelope = pq::protocol::Envelope;
  static constexpr int kSuccess = Envelope::kSuccess;
  static constexpr int kRefused = 0;

  // The text every reply begins with up to its code: {"code":
  static const std::string& CodeStart() {
    static const std::string start = "{\"" + std::string(Envelope::code.name) + "\":";
    return start;
  }

  // Written around the dumped data rather than through one more JSON object: the same text,
  // without copying the data into it.
  static std::string SuccessBody(const nlohmann::ordered_json& data) {
    static const std::string head = CodeStart() + std::to_string(kSuccess) + ",\"" +
                                    std::string(Envelope::message.name) + "\":\"success\",\"" +
                                    std::string(Envelope::data.name) + "\":";
    std::string out = head;
    out += data.is_null() ? "{}" : data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '}';
    return out;
  }

  static std::string RefusalBody(const std::string& message, nlohmann::ordered_json data = nullptr) {
    nlohmann::ordered_json out;
    out[Envelope::code.name] = kRefused;
    out[Envelope::message.name] = message;
    out[Envelope::data.name] = data.is_null() ? nlohmann::ordered_json::object() : std::move(data);
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  // A refusal with an HTTP status: 200 for refusals the player should read; an error status
  // (which the client answers with its network-retry popup) for faults a retry may cure.
  static HttpResponse Refusal(const std::string& message, int status = 200) {
    HttpResponse r;
    r.status = status;
    r.body = RefusalBody(message);
    return r;
  }

  static HttpResponse Json(std::string body, int status = 200) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
};

}  // namespace pqserver

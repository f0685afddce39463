// One enveloped request as SafetyManager::GetSafetyInfo builds it and the transport sends it:
// header values and the encrypted form field. The optional headers are sent only when set.
#pragma once

#include <optional>
#include <string>

namespace pq {

struct ReqUserInfo {
  std::string contentTypeValue = "application/x-www-form-urlencoded";  // header "Content-Type"
  std::optional<std::string> rcsValue;                                 // header "rcs"; identity requests only
  std::optional<std::string> platformValue;                            // header "platform"; identity requests only
  std::string reqID;    // header "reqID": digest binding body and plain text
  std::string reqTag;   // header "reqTag": RSA-wrapped key material
  std::string content;  // form field "reqBody": the encrypted JSON body
};

}  // namespace pq

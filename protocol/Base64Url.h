// Base64url without padding (RFC 4648 section 5), as identity tokens, PKCE challenges and our
// session tokens write binary data. Shared by the client's sign-in, the game server and the
// development identity provider, which otherwise have no code in common.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pq::protocol {

std::string Base64Url(std::string_view bytes);
// Strict: only the URL alphabet, no padding, no impossible length; nullopt otherwise.
std::optional<std::string> DecodeBase64Url(std::string_view text);

}  // namespace pq::protocol

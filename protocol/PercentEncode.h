// Percent-encoding of a query parameter or form value (RFC 3986): every byte but the unreserved
// ones (letters, digits, "-", ".", "_", "~") as %XX. Shared by the client's sign-in, the game
// server and the development identity provider.
#pragma once

#include <string>
#include <string_view>

namespace pq::protocol {

std::string PercentEncode(std::string_view text);

}  // namespace pq::protocol

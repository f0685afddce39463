// Form bodies as a client (or an attacker) sends them: whatever parses must read back the same
// after being written out again with every byte escaped, and a single decoded text must too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "server/http/FormBody.h"

namespace {

std::string EscapeAll(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using pqserver::FormBody;

  if (auto text = FormBody::Decode(input)) {
    auto again = FormBody::Decode(EscapeAll(*text));
    pqfuzz::Check(again && *again == *text, "an escaped text decodes back to itself");
  }

  auto fields = FormBody::Parse(input);
  if (!fields) return 0;
  std::string written;
  for (const auto& [name, value] : *fields) {
    if (!written.empty()) written += '&';
    written += EscapeAll(name) + "=" + EscapeAll(value);
  }
  auto reread = FormBody::Parse(written);
  pqfuzz::Check(reread && *reread == *fields, "a parsed body written out again parses to the same fields");
  return 0;
}

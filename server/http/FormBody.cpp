/*
 * Splits a form body into pairs first and decodes each name and value afterwards, so an escaped
 * "&" or "=" stays part of the data.
 */
#include "server/http/FormBody.h"

namespace pqserver {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> FormBody::Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be present: "%41" passes (2 < 3), while "%4" is refused before anything
      // past the end is read.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += char(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::map<std::string, std::string>> FormBody::Parse(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // The last pair moves start to size + 1, which ends the loop; an empty body yields one empty
  // pair, skipped below, and so an empty map.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      auto name = Decode(pair.substr(0, eq));
      auto value = Decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      if (!name || !value) return std::nullopt;
      // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
      if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    }
    start = end + 1;
  }
  return fields;
}

}  // namespace pqserver

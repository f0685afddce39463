#include "net/PictureBytes.h"

#include <cstring>

namespace pq {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Skips white space and the parts of an XML prolog that may come before the root element.
std::string_view AfterProlog(std::string_view text) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    std::string_view end;
    if (StartsWith(text, "<?"))
      end = "?>";
    else if (StartsWith(text, "<!--"))
      end = "-->";
    else if (StartsWith(text, "<!DOCTYPE"))
      end = ">";
    else
      return text;
    const std::size_t close = text.find(end);
    if (close == std::string_view::npos) return {};
    text.remove_prefix(close + end.size());
  }
}

}  // namespace

bool PictureBytes::IsPicture(std::string_view bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return true;
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return true;
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return true;
  // A bitmap file header: "BM", the file size, then four reserved bytes that are zero.
  if (StartsWith(bytes, "BM") && bytes.size() > 26 && bytes.substr(6, 4) == std::string_view("\0\0\0\0", 4))
    return true;
  if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return true;
  std::string_view root = AfterProlog(bytes);
  return StartsWith(root, "<svg") && root.size() > 4 && std::strchr(" \t\r\n>/", root[4]) != nullptr;
}

}  // namespace pq

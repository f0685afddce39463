/*
 * Maps a URL path to a file below one root directory and answers with its contents. Serve refuses
 * methods other than GET, asks Resolve for the file, checks its size and reads it whole into the
 * body. Resolve first judges the path as text, segment by segment, and only then asks the file
 * system where the name really leads. A refused name, a missing file and an oversized one all give
 * the same 404. Nothing is cached, so a changed file is served at the next request.
 */
#include "server/http/StaticFiles.h"

#include <fstream>
#include <map>
#include <sstream>

namespace pqserver {

namespace {

// 4 MiB, or 4194304 bytes; a file of exactly that size is still served. The limit bounds the
// memory one reply takes, since the body is held whole.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;

bool PlainChar(char c) {
  // Explicit ranges keep the test independent of the locale, and bytes outside ASCII fail it.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool PlainSegment(std::string_view segment) {
  // An empty segment is refused too, which rules out doubled and trailing slashes.
  if (segment.empty() || segment.size() > 128 || segment.front() == '.' || segment.back() == '.') return false;
  for (char c : segment) {
    if (!PlainChar(c) && c != '.') return false;
  }
  return segment.find("..") == std::string_view::npos;
}

HttpResponse NotFound() {
  HttpResponse r;
  r.status = 404;
  r.contentType = "text/plain; charset=utf-8";
  r.body = "not found\n";
  return r;
}

}  // namespace

StaticFiles::StaticFiles(std::string prefix, std::filesystem::path root)
    : prefix(std::move(prefix)), root(std::move(root)) {}

bool StaticFiles::Handles(std::string_view path) const {
  // The prefix must end in a slash: the second test drops its last character, so that with "/web/"
  // the bare "/web" is accepted as well, but "/website" is not.
  return path.substr(0, prefix.size()) == prefix || path == std::string_view(prefix).substr(0, prefix.size() - 1);
}

std::optional<std::filesystem::path> StaticFiles::Resolve(std::string_view path) const {
  if (!Handles(path)) return std::nullopt;
  // The bare form is one character shorter than the prefix, and substr would throw for a start
  // past the end; it is treated as an empty rest and gets index.html.
  std::string_view rest = path.size() >= prefix.size() ? path.substr(prefix.size()) : std::string_view();
  std::filesystem::path relative;
  if (rest.empty()) {
    relative = "index.html";
  } else {
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash yields a last, empty segment: "a/" gives
    // "a", then start 2 equals the size and the empty segment is refused.
    while (start <= rest.size()) {
      std::size_t end = rest.find('/', start);
      if (end == std::string_view::npos) end = rest.size();
      std::string_view segment = rest.substr(start, end - start);
      if (!PlainSegment(segment)) return std::nullopt;
      relative /= std::string(segment);
      start = end + 1;
    }
  }
  std::error_code ec;
  // The root is made canonical as well; if it were itself reached through a link, no resolved file
  // would match it.
  auto base = std::filesystem::canonical(root, ec);
  if (ec) return std::nullopt;
  // canonical() fails for a path that does not exist, so a missing file ends here.
  auto file = std::filesystem::canonical(base / relative, ec);
  if (ec) return std::nullopt;
  // Symbolic links are followed by canonical(); what they lead to must still be inside.
  auto [rootEnd, fileIt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  // Whole path components are compared, not characters, so with the root /srv/web a file in
  // /srv/web2 is outside.
  if (rootEnd != base.end()) return std::nullopt;
  // Directories have no listing: a path naming one is refused.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::string StaticFiles::ContentType(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {{".html", "text/html; charset=utf-8"},
                                                           {".css", "text/css; charset=utf-8"},
                                                           {".js", "text/javascript; charset=utf-8"},
                                                           {".json", "application/json"},
                                                           {".svg", "image/svg+xml"},
                                                           {".png", "image/png"},
                                                           {".gif", "image/gif"},
                                                           {".jpg", "image/jpeg"},
                                                           {".jpeg", "image/jpeg"},
                                                           {".ico", "image/x-icon"},
                                                           {".txt", "text/plain; charset=utf-8"}};
  // The extension is matched with its case, so ".PNG" falls through to application/octet-stream.
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

HttpResponse StaticFiles::Serve(const HttpRequest& request) const {
  if (request.method != "GET") {
    HttpResponse r;
    r.status = 405;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "method not allowed\n";
    r.headers.emplace_back("Allow", "GET");
    return r;
  }
  auto file = Resolve(request.path);
  if (!file) return NotFound();
  std::error_code ec;
  auto size = std::filesystem::file_size(*file, ec);
  // The size is checked before the file is opened, so an oversized one is never read.
  if (ec || size > kMaxFileBytes) return NotFound();
  std::ifstream in(*file, std::ios::binary);
  if (!in) return NotFound();
  std::ostringstream content;
  content << in.rdbuf();
  HttpResponse r;
  r.contentType = ContentType(*file);
  r.body = content.str();
  r.headers.emplace_back("Cache-Control", "public, max-age=300");
  // Browsers are told to keep to the type given above rather than guess one from the content.
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace pqserver

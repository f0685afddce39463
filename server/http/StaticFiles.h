// Serves the files of one directory (the gift page and the goods icons) under a URL prefix.
// Only plain names reach the disk: every path segment must be letters, digits, "-", "_" and
// inner dots, so "..", hidden files, escapes and separators are refused before any file is
// opened, and a symbolic link leading out of the directory is refused as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/HttpMessage.h"

namespace pqserver {

class StaticFiles {
 public:
  // `prefix` such as "/web/"; `root` the directory served.
  StaticFiles(std::string prefix, std::filesystem::path root);

  bool Handles(std::string_view path) const;
  // 200 with the file, 404 for anything not servable, 405 for methods other than GET.
  HttpResponse Serve(const HttpRequest& request) const;

  // The file a URL path names inside the root, or nullopt when the path is not acceptable.
  std::optional<std::filesystem::path> Resolve(std::string_view path) const;

  static std::string ContentType(const std::filesystem::path& file);

 private:
  std::string prefix;
  std::filesystem::path root;
};

}  // namespace pqserver

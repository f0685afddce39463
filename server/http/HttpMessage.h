// Plain HTTP request and response values, as the game server's handlers see them: the
// transport (HttpServer) fills a request from the wire and writes the response back, so that
// handlers are ordinary functions that tests can call without a socket.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pqserver {

struct HttpRequest {
  std::string method;                                        // "GET", "POST", ...
  std::string target;                                        // as received: path and query
  std::string path;                                          // target without the query
  std::string query;                                         // after "?", without it
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, wire order
  std::string body;
  std::string remote;  // peer address, for the log

  // The first value of a header (name in any case), or nullptr.
  const std::string* Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (Same(key, name)) return &value;
    }
    return nullptr;
  }
  int HeaderCount(std::string_view name) const {
    return int(std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return Same(h.first, name); }));
  }

 private:
  static bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
  }
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

// Runs on a worker thread; must not throw (the server answers 500 if it does).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Runs on an I/O thread, so it must be quick and never wait: it answers, or returns nothing
// to hand the request to the worker pool. Must not throw (the server answers 500 if it does).
using HttpInlineHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

}  // namespace pqserver

// Links as another program hands them to the game: the router's split of a link into its key
// and query, its reading of the query, and its routing, checked against what routing promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "links/KoraRouter.h"

namespace {

using pq::KoraRouter;
using pq::RouteInfo;

struct Opened {
  std::string route;
  RouteInfo info;
};

// The game's five hosts, each recording what it was handed in `last`.
KoraRouter& Router(Opened& last) {
  static KoraRouter router;
  static const bool routed = [&last] {
    for (const char* host : {"", "spin", "login", "task", "webgf"})
      router.SubscribeUrl(std::string("pebblequest://") + host, [&last, host](const RouteInfo& info) {
        last = {host, info};
      });
    return true;
  }();
  (void)routed;
  return router;
}

void CheckQuery(std::string_view queryPart) {
  auto query = KoraRouter::ParseQueryPart(queryPart);
  const std::string pieces = "&" + std::string(queryPart.empty() ? "" : queryPart.substr(1));
  for (const auto& [key, value] : query) {
    pqfuzz::Check(!key.empty(), "a query key is never empty");
    pqfuzz::Check(key.find('&') == std::string::npos && value.find('&') == std::string::npos,
                  "no key or value holds the separator");
    pqfuzz::Check(pieces.find("&" + key) != std::string::npos || pieces.find("&=" + key) != std::string::npos,
                  "every key starts a piece of the query");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckQuery(input);

  static Opened last;
  KoraRouter& router = Router(last);
  const std::string s = router.FormatUrl(input);
  for (char c : s) pqfuzz::Check(!(c >= 'A' && c <= 'Z'), "a folded link has no capitals");

  last = {};
  const bool opened = router.OpenUrl(input);
  pqfuzz::Check(opened == router.CanOpenUrl(input), "a link opens exactly when it can be opened");
  auto parts = KoraRouter::Split(s);
  if (!parts) {
    pqfuzz::Check(!opened, "a link that is not absolute never opens");
    return 0;
  }
  pqfuzz::Check(s.compare(0, parts->key.size(), parts->key) == 0, "the key is the start of the link");
  const std::size_t authority = parts->key.find("://");
  pqfuzz::Check(authority != std::string::npos, "the key holds the scheme's separator");
  pqfuzz::Check(parts->key.find_first_of("/?#", authority + 3) == std::string::npos,
                "the key ends before the path, the query and the fragment");
  CheckQuery(parts->query);
  if (!opened) return 0;
  pqfuzz::Check(last.info.url == s, "the handler gets the folded link");
  pqfuzz::Check(last.info.query == KoraRouter::ParseQueryPart(parts->query), "the handler gets the link's query");

  // A path after the host changes neither the route nor the query.
  const Opened first = last;
  const std::string longer = parts->key + "/more/path" + s.substr(parts->key.size());
  pqfuzz::Check(router.OpenUrl(longer), "a path after the host still opens");
  pqfuzz::Check(last.route == first.route && last.info.query == first.info.query,
                "a path after the host reaches the same route with the same query");
  return 0;
}

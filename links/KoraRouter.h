// KoraRouter: a small URL router. Handlers are registered under a key made of a link's scheme,
// "://" and authority (host, and port when there is one), after case folding; OpenUrl finds
// the handler of a link's key and calls it with the parsed query. The path after the host
// plays no part in routing, so "pebblequest://spin/anything" reaches the handler of
// "pebblequest://spin".
//
// Links are routed on the main thread. Only WillOpenRoute and DidOpenRoute may be subscribed
// to and unsubscribed from on any thread: their handler lists are swapped atomically.
// Lifetime: Instance() lives, with its routes, for the whole process.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "links/RouteInfo.h"
#include "links/URLFormat.h"

namespace pq {

class KoraRouter {
 public:
  using Handler = std::function<void(const RouteInfo&)>;

  // Handlers raised around every link that is handled. Add gives an id for Remove.
  class RouteEvent {
   public:
    int Add(Handler handler);
    void Remove(int id);
    bool empty() const;
    void Raise(const RouteInfo& info) const;

   private:
    using List = std::vector<std::pair<int, Handler>>;
    std::atomic<std::shared_ptr<const List>> list_{std::make_shared<const List>()};
    std::atomic<int> nextId_{1};
  };

  static KoraRouter& Instance();

  std::map<std::string, Handler> ActionMap;  // by key: scheme, "://" and authority, folded
  URLFormat format = URLFormat::LowerCase;
  RouteEvent WillOpenRoute;
  RouteEvent DidOpenRoute;

  // The link folded to `format` (ASCII case rules); "" for an empty link.
  std::string FormatUrl(std::string_view url) const;
  // The query of a link, its leading "?" included: pieces between "&" split at their first
  // "="; a key given more than once gets its values joined with ",". Nothing is decoded.
  static std::map<std::string, std::string> ParseQueryPart(std::string_view queryPart);
  // Scheme, "://" and authority of an absolute link, and its query (from "?" up to "#");
  // nothing when the text is no absolute link with an authority.
  struct Parts {
    std::string key;
    std::string query;
  };
  static std::optional<Parts> Split(std::string_view url);

  // Registers `handler` under the key of `url`. False, and nothing changes, for an empty key,
  // an empty handler or a key that already has one.
  bool SubscribeUrl(std::string_view url, Handler handler);
  // Calls the handler of the link's key: WillOpenRoute, the handler, DidOpenRoute. False when
  // the link is empty, is not an absolute link or its key has no handler.
  bool OpenUrl(std::string_view url, std::optional<nlohmann::json> userInfo = std::nullopt);
  bool CanOpenUrl(std::string_view url) const;
};

}  // namespace pq

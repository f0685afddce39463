// The URL router: routing by scheme and host after case folding, the query reading, the
// registration rule and the events around a handled link.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "links/DeeplinkManager.h"
#include "links/KoraRouter.h"

namespace pq {
namespace {

using Query = std::map<std::string, std::string>;

// A router with the game's five hosts, each recording the link it was handed.
struct Routes {
  KoraRouter router;
  std::vector<std::pair<std::string, RouteInfo>> opened;
  // The handlers capture this, so a Routes object must stay where it was built: a copy or move
  // would leave them writing to the old one. The host pointer may be captured by value because it
  // points to a string literal.
  Routes() {
    for (const char* host : {"", "spin", "login", "task", "webgf"})
      EXPECT_TRUE(router.SubscribeUrl(*DeeplinkManager::LinkWithPath(host),
                                      [this, host](const RouteInfo& info) { opened.emplace_back(host, info); }));
  }
};

TEST(KoraRouterTest, LinksReachTheHandlerOfTheirSchemeAndHost) {
  struct Case {
    std::string link;
    bool opens;
    std::string host;  // the route that opened
    Query query;
  };
  // In "=v&k=&=&a==b" the pieces split at their first '=': "=v" gives the empty key the value "v",
  // "k=" gives "", and "a==b" gives "=b". The lone "=" adds nothing to the "v" already held,
  // whereas a=1&a=2 joins to "1,2". A '?' after '#' starts no query.
  const std::vector<Case> cases = {
      {"PEBBLEQUEST://SPIN?A=1", true, "spin", {{"a", "1"}}},
      {"pebblequest://spin?a=1&a=2&b", true, "spin", {{"a", "1,2"}, {"b", ""}}},
      {"pebblequest://task?&&", true, "task", {}},
      {"pebblequest://spin/some/path?x=1", true, "spin", {{"x", "1"}}},
      {"pebblequest://login#part?x=1", true, "login", {}},
      {"pebblequest://webgf?=v&k=&=&a==b", true, "webgf", {{"v", ""}, {"k", ""}, {"a", "=b"}}},
      {"pebblequest://task?q=%41+b", true, "task", {{"q", "%41+b"}}},  // neither decoded nor trimmed
      {"pebblequest://", true, "", {}},
      {"pebblequest://shop", false, "", {}},
      {"otherapp://spin", false, "", {}},
      {"pebblequest:spin", false, "", {}},
      {"pebblequest://spin:80", false, "", {}},
      {"pebblequest://sp in", false, "", {}},
      {"pebblequest://spin:x?a=1", false, "", {}},
      {"pebblequest://spin\n", false, "", {}},
      {"://spin", false, "", {}},
      {"", false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // A fresh router for each case, so opened holds only what this link caused.
    Routes routes;
    EXPECT_EQ(routes.router.OpenUrl(c.link), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(routes.opened.empty());
      continue;
    }
    // Stops the test here if no handler ran, since the lines below index the first entry.
    ASSERT_EQ(routes.opened.size(), 1u);
    EXPECT_EQ(routes.opened[0].first, c.host);
    // The handler receives the formatted link, not the text that was passed in.
    EXPECT_EQ(routes.opened[0].second.url, routes.router.FormatUrl(c.link));
    EXPECT_EQ(routes.opened[0].second.query, c.query);
    EXPECT_FALSE(routes.opened[0].second.userInfo.has_value());
  }
}

TEST(KoraRouterTest, CanOpenAndRegistrationFollowTheFoldedKey) {
  Routes routes;
  EXPECT_TRUE(routes.router.CanOpenUrl("pebblequest://task"));
  EXPECT_TRUE(routes.router.CanOpenUrl("PebbleQuest://Task/x?y=1"));
  EXPECT_FALSE(routes.router.CanOpenUrl(""));
  EXPECT_FALSE(routes.router.CanOpenUrl("pebblequest://shop"));

  // A key registers once, whatever its case; the first handler stays.
  bool second = false;
  // Folds to the key of "spin", which is taken, so it is refused and must not replace the handler.
  EXPECT_FALSE(routes.router.SubscribeUrl("PEBBLEQUEST://SPIN", [&](const RouteInfo&) { second = true; }));
  // An empty link is refused even with a valid handler, and a null handler is refused even for the
  // free host "shop".
  EXPECT_FALSE(routes.router.SubscribeUrl("", [](const RouteInfo&) {}));
  EXPECT_FALSE(routes.router.SubscribeUrl("pebblequest://shop", nullptr));
  // The optional second argument reaches the handler unchanged as userInfo.
  EXPECT_TRUE(routes.router.OpenUrl("pebblequest://spin", nlohmann::json{{"from", "test"}}));
  EXPECT_FALSE(second);
  ASSERT_EQ(routes.opened.size(), 1u);
  EXPECT_EQ(routes.opened[0].second.userInfo, (nlohmann::json{{"from", "test"}}));
}

TEST(KoraRouterTest, EventsSurroundEveryHandledLinkAndCanBeLeft) {
  KoraRouter router;
  std::vector<std::string> order;
  router.SubscribeUrl("pebblequest://spin", [&](const RouteInfo&) { order.push_back("handler"); });
  // Add returns an id, the only thing kept here for removing the listener later.
  int will = router.WillOpenRoute.Add([&](const RouteInfo& info) { order.push_back("will " + info.url); });
  router.DidOpenRoute.Add([&](const RouteInfo& info) { order.push_back("did " + info.url); });

  // A link without a handler raises neither event; otherwise order would hold more than the three
  // entries expected below.
  EXPECT_FALSE(router.OpenUrl("pebblequest://shop"));
  EXPECT_TRUE(router.OpenUrl("pebblequest://SPIN"));
  EXPECT_EQ(order, (std::vector<std::string>{"will pebblequest://spin", "handler", "did pebblequest://spin"}));

  // Removing one listener must leave the handler and the other event working.
  router.WillOpenRoute.Remove(will);
  order.clear();
  router.OpenUrl("pebblequest://spin");
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "did pebblequest://spin"}));
}

// Subscriptions from other threads while the main thread raises the event: none is lost.
TEST(KoraRouterTest, SubscriptionsFromManyThreadsAreNotLost) {
  KoraRouter router;
  router.SubscribeUrl("pebblequest://spin", [](const RouteInfo&) {});
  std::atomic<int> heard{0};
  std::vector<std::thread> threads;
  // Sized before the threads start, so the outer vector never reallocates, and each thread appends
  // only to its own ids[t].
  std::vector<std::vector<int>> ids(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread adds 200 listeners and removes its first 100, so 100 per thread remain.
      for (int i = 0; i < 200; ++i) ids[t].push_back(router.DidOpenRoute.Add([&](const RouteInfo&) { ++heard; }));
      for (int i = 0; i < 100; ++i) router.DidOpenRoute.Remove(ids[t][i]);
    });
  // Raises the event while listeners come and go. How many hear these calls depends on timing, so
  // that count is not checked.
  for (int i = 0; i < 50; ++i) router.OpenUrl("pebblequest://spin");
  for (std::thread& t : threads) t.join();
  // Drops the count from the racing calls. With all threads joined, one more link must reach
  // exactly 4 × 100 = 400 listeners.
  heard = 0;
  router.OpenUrl("pebblequest://spin");
  EXPECT_EQ(heard.load(), 4 * 100);
}

}  // namespace
}  // namespace pq

// The house adverts' path under load from many connections at once: every reply is a VAST
// advert and the weighted rotation loses no turn (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/unit/ServerTestClient.h"

namespace {

TEST(ServerHouseAdsTest, ConcurrentRequestsShareOneRotationWithoutLosingTurns) {
  // The shipped file: interstitials "new-levels" (weight 2) and "wheel-bonus" (weight 1).
  pqtest::TestServer server;
  ASSERT_TRUE(server.Running());
  constexpr int kThreads = 8, kEach = 15;
  std::atomic<int> heavy{0}, light{0}, bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto reply = pqtest::HttpCall(server.Port(), "GET", "/ads/vast?format=interstitial&network=load", {}, {},
                                      std::chrono::seconds(10));
        if (reply.status != 200) {
          ++bad;
        } else if (reply.body.find("<Ad id=\"new-levels\">") != std::string::npos) {
          ++heavy;
        } else if (reply.body.find("<Ad id=\"wheel-bonus\">") != std::string::npos) {
          ++light;
        } else {
          ++bad;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  // 120 turns over weights 2 and 1: exactly 80 and 40 when no turn is lost or repeated.
  EXPECT_EQ(heavy.load(), 80);
  EXPECT_EQ(light.load(), 40);
}

}  // namespace

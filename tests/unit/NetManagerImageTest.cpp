// Image downloads from the real game server on loopback: a body that is not a picture, sent
// with status 200, is a failed download like any other, so the game waits a second and asks
// again instead of handing the text on as the picture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GameObject.h"
#include "net/NetManager.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class NetManagerImageTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The shipped web files, whose icons the test then replaces.
    std::filesystem::copy(std::filesystem::path(PQ_ASSETS_DIR) / "server" / "web", web.Path(),
                          std::filesystem::copy_options::recursive);
    server =
        std::make_unique<pqtest::TestServer>("sqlite", [this](pqserver::ServerConfig& c) { c.webDir = web.Path(); });
    ASSERT_TRUE(server->Running());
    pq::ClientSettings settings;
    settings.productionBaseUrl = server->Runner().BaseUrl();
    settings.developmentBaseUrl = "http://127.0.0.1:9";  // never used here
    settings.crypto = server->Settings();
    net = engine::GameObject::Create("NetManager")->AddComponent<pq::NetManager>(settings);
  }
  void TearDown() override {
    EngineTest::TearDown();
    server.reset();
  }

  // Frames, paced in real time while a request is out, for `seconds` of game time.
  void Play(double seconds) {
    double end = E().time().time + seconds;
    while (E().time().time < end) {
      if (net->http().busy()) net->http().Poll(0.01);
      E().Step(E().fixedStep());
    }
  }
  // Frames until the download is no longer out (or 5 s of real time have passed).
  bool Settle() {
    auto start = Clock::now();
    do {
      net->http().Poll(0.01);
      E().Step(E().fixedStep());
      if (Clock::now() - start > std::chrono::seconds(5)) return false;
    } while (net->http().busy());
    return true;
  }

  pqtest::ScratchDir web;
  std::unique_ptr<pqtest::TestServer> server;
  pq::NetManager* net = nullptr;
};

TEST_F(NetManagerImageTest, ATextServedAsTheIconIsRefusedAndAskedForAgainASecondLater) {
  const std::filesystem::path icon = web.Path() / "icons" / "gold.png";
  const std::string page = "<html><body>Not ready yet</body></html>";
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1", 24);
  Write(icon, page);

  std::vector<Bytes> got;
  net->StartRoutine(
      net->ReadyLoadIcon(server->Runner().BaseUrl() + "/icons/gold.png", [&](Bytes bytes) { got.push_back(bytes); }));
  ASSERT_TRUE(Settle());
  Play(0.5);
  EXPECT_TRUE(got.empty()) << "the page was taken as the picture";
  EXPECT_FALSE(net->http().busy()) << "asked again before a second had passed";

  // The next try, a second after the failure, fetches the picture now in place.
  Write(icon, png);
  Play(0.6);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(Bytes(png.begin(), png.end()), got[0]);

  // A GIF download goes the same way.
  const std::filesystem::path gif = web.Path() / "icons" / "spin.gif";
  const std::string gifBytes = std::string("GIF89a\1\0\1\0\0\0\0;", 14);
  Write(gif, "{\"code\":0}");
  std::vector<Bytes> gifs;
  net->StartRoutine(
      net->ReadyLoadGif(server->Runner().BaseUrl() + "/icons/spin.gif", [&](Bytes bytes) { gifs.push_back(bytes); }));
  ASSERT_TRUE(Settle());
  Play(0.5);
  EXPECT_TRUE(gifs.empty());
  Write(gif, gifBytes);
  Play(0.6);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(1u, gifs.size());
  EXPECT_EQ(Bytes(gifBytes.begin(), gifBytes.end()), gifs[0]);
}

}  // namespace

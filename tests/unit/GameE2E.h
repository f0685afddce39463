// The fixture of the end-to-end tests: a fresh server (keygen, then serve on a loopback port)
// and headless clients as child processes, driven through the automation channel.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace pqtest {

class GameE2ETest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    // A child that has gone must show up as a failed write, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = std::filesystem::temp_directory_path() / ("pq-e2e-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    serverExe = (ProgramDir() / "pebblequest-server").string();
    ASSERT_TRUE(std::filesystem::exists(serverExe)) << "build pebblequest-server first: " << serverExe;

    int rc = std::system((serverExe + " keygen --data-dir " + (dir / "server").string() + " > /dev/null 2>&1").c_str());
    ASSERT_EQ(rc, 0) << "keygen failed";
    server =
        std::make_unique<Child>(serverExe, std::vector<std::string>{"serve", "--data-dir", (dir / "server").string(),
                                                                    "--listen", "127.0.0.1:0", "--log-level", "warn"});
    ASSERT_TRUE(server->ok());
    auto line = server->ReadLine(15);
    ASSERT_TRUE(line.has_value()) << "the server printed no address";
    const std::string prefix = "listening on ";
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    baseUrl = line->substr(prefix.size());

    std::ofstream(dir / "client.json")
        << json{{"rsaPublicKeyFile", (dir / "server" / "rsa_public.b64").string()}}.dump();
  }
  void TearDown() override {
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::unique_ptr<Child> StartClient(const std::vector<std::string>& env, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--automation",
                                     "--seed",     "7",
                                     "--data-dir", (dir / "client").string(),
                                     "--config",   (dir / "client.json").string(),
                                     "--server",   baseUrl};
    // Unless a test asks for adverts, none ever fills: each advert request fails with NoAd, as
    // it does for a player no network serves, and no advert screen comes over the scenes.
    if (std::find(extra.begin(), extra.end(), "--ad-behaviour") == extra.end()) {
      std::ofstream(dir / "no-adverts.json") << R"({"*": {"*": {"fill": false}}})";
      args.insert(args.end(), {"--ad-behaviour", (dir / "no-adverts.json").string()});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(PQ_CLIENT_EXE, args, env);
  }

  // Advances the client in small steps until `ready(state)` holds; the last state, or an
  // empty object after `seconds` of real time.
  template <class Ready>
  json AdvanceUntil(Child& client, double seconds, Ready ready) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
      json state = client.Ask({{"cmd", "state"}});
      if (!state.value("ok", false)) return json::object();
      if (ready(state)) return state;
      client.Ask({{"cmd", "advance"}, {"seconds", 0.05}});
    }
    return json::object();
  }

  json WaitForHome(Child& client, double seconds) {
    return AdvanceUntil(client, seconds, [](const json& s) { return s.value("scene", "") == "HomeScene"; });
  }

  // Quits `client` (which must end with status 0), starts a fresh one on the same data and
  // waits for its home scene: what it shows was read back from the server. The home state,
  // or an empty object.
  json RestartAtHome(std::unique_ptr<Child>& client) {
    EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
    EXPECT_EQ(client->Wait(10), 0);
    client = StartClient({});
    if (!client->ok()) return json::object();
    return WaitForHome(*client, 20);
  }

  // From the home scene into the next level: its play button, then the start popup's. The
  // state once the level has begun, or an empty object (after a failed expectation).
  json EnterNextLevel(Child& client) {
    EXPECT_TRUE(client.Ask({{"cmd", "tap"}, {"name", "PlayBtn"}}).value("ok", false));
    if (!client.Ask({{"cmd", "waitFor"}, {"name", "StartGamePopup(Clone)"}, {"timeout", 5}}).value("found", false)) {
      ADD_FAILURE() << "no start popup";
      return json::object();
    }
    std::string play = FindPath(client, "StartGamePopup(Clone)", "PlayBtn");
    EXPECT_FALSE(play.empty());
    EXPECT_TRUE(client.Ask({{"cmd", "tap"}, {"name", play}}).value("ok", false));
    return AdvanceUntil(client, 30, [](const json& s) {
      return s.value("scene", "") == "GameScene" && s.contains("board") && s["board"].is_object() &&
             s["board"].value("gameStarted", false);
    });
  }

  // The path of the active object named `name` under an object whose path contains `under`,
  // or "" when there is none.
  static std::string FindPath(Child& client, const std::string& under, const std::string& name) {
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"]) {
      std::string path = o.value("path", "");
      if (path.find(under) != std::string::npos && o.value("name", "") == name) return path;
    }
    return "";
  }

  std::filesystem::path dir;
  std::string serverExe;
  std::string baseUrl;
  std::unique_ptr<Child> server;
};

}  // namespace pqtest

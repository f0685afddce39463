// What the task and shop end-to-end tests share: the game fixture with a server started on
// rules of the test's own, and small steps through the automation channel (tap an object
// found below another, read the texts below one, wait for an object).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"

namespace pqtest {

class TaskShopE2ETest : public GameE2ETest {
 protected:
  // Restarts the server on the shipped rules as `change` edits them (same data directory).
  void UseRules(const std::function<void(json&)>& change) {
    json rules = json::parse(std::ifstream(std::string(PQ_ASSETS_DIR) + "/server/rules.json"));
    change(rules);
    const std::string file = (dir / "rules.json").string();
    std::ofstream(file) << rules.dump();
    server.reset();
    server = std::make_unique<Child>(
        serverExe, std::vector<std::string>{"serve", "--data-dir", (dir / "server").string(), "--listen", "127.0.0.1:0",
                                            "--rules", file, "--log-level", "warn"});
    ASSERT_TRUE(server->ok());
    auto line = server->ReadLine(15);
    ASSERT_TRUE(line && line->rfind("listening on ", 0) == 0) << line.value_or("no address");
    baseUrl = line->substr(13);
  }

  // A client with adverts off, at its home scene once the fade is over.
  std::unique_ptr<Child> StartAtHome(std::vector<std::string> extra = {}) {
    extra.push_back("--no-ads");
    auto client = StartClient({"LC_ALL=C", "LANG=C"}, extra);
    EXPECT_TRUE(client->ok());
    EXPECT_EQ(WaitForHome(*client, 20).value("scene", ""), "HomeScene");
    client->Ask({{"cmd", "advance"}, {"seconds", 2}});
    return client;
  }

  static bool Shown(Child& client, const std::string& under, const std::string& name) {
    return !FindPath(client, under, name).empty();
  }

  // Taps the active object `name` below `under`; false (and a failure) when there is none.
  static bool TapIn(Child& client, const std::string& under, const std::string& name) {
    std::string path = FindPath(client, under, name);
    if (path.empty()) {
      ADD_FAILURE() << "nothing named " << name << " under " << under;
      return false;
    }
    return client.Ask({{"cmd", "tap"}, {"name", path}}).value("ok", false);
  }

  static bool WaitFor(Child& client, const std::string& name, double seconds = 5) {
    return client.Ask({{"cmd", "waitFor"}, {"name", name}, {"timeout", seconds}}, seconds + 10).value("found", false);
  }

  static void Advance(Child& client, double seconds) { client.Ask({{"cmd", "advance"}, {"seconds", seconds}}); }

  // The texts of the active objects whose path contains `under`, in tree order.
  static std::vector<std::string> TextsUnder(Child& client, const std::string& under) {
    std::vector<std::string> texts;
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.contains("text") && o.value("path", "").find(under) != std::string::npos) texts.push_back(o["text"]);
    return texts;
  }

  static bool HasText(Child& client, const std::string& under, const std::string& text) {
    for (const std::string& t : TextsUnder(client, under))
      if (t == text) return true;
    return false;
  }

  // The tree entry of the active object `name` below `under`, or null.
  static json Entry(Child& client, const std::string& under, const std::string& name) {
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("path", "").find(under) != std::string::npos && o.value("name", "") == name) return o;
    return nullptr;
  }

  static json Player(Child& client) { return client.Ask({{"cmd", "state"}})["userManager"]; }
};

}  // namespace pqtest

// The fixture of the account screens' end-to-end tests: the game server of GameE2ETest served
// again with Google sign-in through a pretend issuer and gift-card rules of the test's choosing,
// and a test-side client that acts as the headless game's own device on that server (binding
// its account, spinning the wheel) where the game itself has no way to: its Google sign-in
// needs a browser.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"
#include "tests/unit/ServerTestClient.h"
#include "tests/unit/TestIssuer.h"

namespace pqtest {

class AccountE2ETest : public GameE2ETest {
 protected:
  static constexpr const char* kIssuer = "https://accounts.google.com";
  static constexpr const char* kAudience = "pebblequest-client-id";

  static void SetUpTestSuite() { issuer_ = new TestIssuer("key-1"); }
  static void TearDownTestSuite() {
    delete issuer_;
    issuer_ = nullptr;
  }

  // Serves again on the same data with the gift-card rules `gift` (members of the rules'
  // "gift" section; the others keep their defaults) and the pretend issuer's keys.
  void Serve(const json& gift = json::object()) {
    server.reset();
    WriteBytes(dir / "jwks.json", issuer_->Jwks());
    json rules = json::parse(ReadBytes(std::filesystem::path(PQ_ASSETS_DIR) / "server" / "rules.json"));
    for (const auto& [key, value] : gift.items()) rules["gift"][key] = value;
    WriteBytes(dir / "rules.json", rules.dump());
    json settings = {
        {"rulesFile", (dir / "rules.json").string()},
        {"google", {{"issuers", {kIssuer}}, {"audience", kAudience}, {"jwksFile", (dir / "jwks.json").string()}}}};
    WriteBytes(dir / "server.json", settings.dump());
    server =
        std::make_unique<Child>(serverExe, std::vector<std::string>{"serve", "--config", (dir / "server.json").string(),
                                                                    "--data-dir", (dir / "server").string(), "--listen",
                                                                    "127.0.0.1:0", "--log-level", "warn"});
    ASSERT_TRUE(server->ok());
    auto line = server->ReadLine(15);
    ASSERT_TRUE(line.has_value()) << "the server printed no address";
    const std::string prefix = "listening on ";
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    baseUrl = line->substr(prefix.size());
  }

  // The server's client with the envelope keys of this server.
  GameClient Game() const {
    pq::CryptoSettings settings;
    settings.rsaPublicKey = ReadBytes(dir / "server" / "rsa_public.b64");
    while (!settings.rsaPublicKey.empty() && std::isspace(static_cast<unsigned char>(settings.rsaPublicKey.back())))
      settings.rsaPublicKey.pop_back();
    const std::string port = baseUrl.substr(baseUrl.rfind(':') + 1);
    return GameClient(static_cast<unsigned short>(std::stoi(port)), settings);
  }

  // The device text the headless game sends, read from its data directory (`client` unless
  // given): the identity as a JSON string.
  std::string Device(const std::string& data = "client") const {
    std::string id = ReadBytes(dir / data / "device-id");
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    return "\"" + id + "\"";
  }

  struct Session {
    std::string uid, token;
  };
  // A session of the game's own player, as its device authenticates.
  Session SessionOf(const std::string& device) const {
    json data = Game().AuthDevice(device)["data"];
    return {data["userInfo"].value("uid", ""), data.value("token", "")};
  }

  // Binds the player of `device` to the Google account `account` named `name` (with the picture
  // at `avatar`, if given), with a token the pretend issuer signs, as the game's account login
  // sends it.
  void Bind(const std::string& device, const std::string& account, const std::string& name,
            const std::string& avatar = "") const {
    Session s = SessionOf(device);
    ASSERT_FALSE(s.token.empty());
    const std::int64_t now = std::time(nullptr);
    json claims = {{"iss", kIssuer}, {"aud", kAudience}, {"sub", account},
                   {"name", name},   {"iat", now - 10},  {"exp", now + 3600}};
    json body = {{"device", device},
                 {"account", account},
                 {"accountType", 2},
                 {"name", name},
                 {"idToken", issuer_->Sign(claims)}};
    if (!avatar.empty()) body["avatar"] = avatar;
    json reply = Game().Post("/levelGame/user/login", body.dump(), s.uid, s.token, true).Json();
    ASSERT_EQ(reply.value("code", -1), 1) << reply.dump();
  }

  // `times` spins of the lucky wheel for the player of `device`.
  void Spin(const std::string& device, int times) const {
    Session s = SessionOf(device);
    for (int i = 0; i < times; ++i) {
      json reply =
          Game().Post("/levelGame/bigTurntable/reward", json{{"frequency", i + 1}}.dump(), s.uid, s.token).Json();
      ASSERT_EQ(reply.value("code", -1), 1) << reply.dump();
    }
  }

  // ---- the game's screens ----
  static bool Tap(Child& client, const std::string& nameOrPath, double settle = 0.6) {
    bool ok = client.Ask({{"cmd", "tap"}, {"name", nameOrPath}}).value("ok", false);
    client.Ask({{"cmd", "advance"}, {"seconds", settle}});
    return ok;
  }
  // Taps the object `name` under a path containing `under`.
  static bool TapIn(Child& client, const std::string& under, const std::string& name, double settle = 0.6) {
    std::string path = FindPath(client, under, name);
    return !path.empty() && Tap(client, path, settle);
  }
  static bool WaitFor(Child& client, const std::string& name, double seconds = 10) {
    return client.Ask({{"cmd", "waitFor"}, {"name", name}, {"timeout", seconds}}, seconds + 20).value("found", false);
  }
  static void Advance(Child& client, double seconds) { client.Ask({{"cmd", "advance"}, {"seconds", seconds}}); }
  // The description of the active object `name` under a path containing `under`, or null.
  static json Node(Child& client, const std::string& under, const std::string& name) {
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("path", "").find(under) != std::string::npos && o.value("name", "") == name) return o;
    return nullptr;
  }
  static bool Shown(Child& client, const std::string& under, const std::string& name) {
    return !Node(client, under, name).is_null();
  }
  static std::string TextOf(Child& client, const std::string& under, const std::string& name) {
    json node = Node(client, under, name);
    return node.is_object() ? node.value("text", "") : "";
  }
  static std::string Lang(Child& client, int id, int lang = -1) {
    json ask = {{"cmd", "text"}, {"id", id}};
    if (lang >= 0) ask["lang"] = lang;
    return client.Ask(ask).value("text", "?");
  }
  static json Player(Child& client) { return client.Ask({{"cmd", "state"}})["userManager"]; }

  static TestIssuer* issuer_;
};

inline TestIssuer* AccountE2ETest::issuer_ = nullptr;

}  // namespace pqtest

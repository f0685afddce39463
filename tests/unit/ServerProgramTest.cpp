// The pebblequest-server program as a child process: keygen, serve on an ephemeral port
// (the bound address is read from its first line of output), the admin command beside the
// running server, and a clean exit on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "tests/unit/ChildProcess.h"
#include "tests/unit/ServerTestClient.h"

namespace {

// The program is looked for beside the running test binary, whose own path Linux gives through the
// /proc/self/exe link. If the link cannot be read, the error stays in ec and the result is the
// bare relative name, which the callers' existence check then looks up in the working directory.
std::filesystem::path ServerProgram() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "pebblequest-server";
}

// Runs the program through the shell and waits until it ends, so it suits only commands that
// finish by themselves. The arguments are pasted in unquoted, so paths in them must hold no spaces
// or shell characters. Error output is folded into the same text, which replaces what output held
// before.
int RunProgram(const std::string& args, std::string* output = nullptr) {
  std::string command = ServerProgram().string() + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  // pclose waits for the child and returns a wait status, not an exit code, so it is decoded
  // below; a program ended by a signal gives -1.
  int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerProgramTest, KeygenServeAdminAndStopOnSigterm) {
  if (!std::filesystem::exists(ServerProgram())) {
    GTEST_SKIP() << ServerProgram() << " is not built; build the pebblequest-server target first";
  }
  pqtest::ScratchDir dir;
  std::string data = (dir / "data").string();
  std::string output;
  ASSERT_EQ(RunProgram("keygen --data-dir " + data, &output), 0) << output;
  // This run overwrites output, so the search below looks at the second keygen's message.
  EXPECT_NE(RunProgram("keygen --data-dir " + data, &output), 0) << "an existing key pair is kept";
  EXPECT_NE(output.find("already exists"), std::string::npos) << output;

  pqtest::WriteBytes(
      dir / "config.json",
      nlohmann::json{{"webDir", std::string(PQ_ASSETS_DIR) + "/server/web"}, {"logLevel", "warn"}}.dump());
  // Port 0 lets the system choose a free port, so the test cannot clash with another server on the
  // machine.
  pqtest::Child serve(ServerProgram().string(),
                      {"serve", "--data-dir", data, "--listen", "127.0.0.1:0", "--rules",
                       std::string(PQ_ASSETS_DIR) + "/server/rules.json", "--config", (dir / "config.json").string()});
  ASSERT_TRUE(serve.ok());
  // No line at all becomes an empty text, which then fails the prefix check with a message.
  std::string line = serve.ReadLine(20).value_or("");
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_EQ(line.substr(0, prefix.size()), prefix) << "first line: " << line;
  // stoi stops at the first character that is not a digit, so anything after the port is ignored.
  auto port = (unsigned short)std::stoi(line.substr(prefix.size()));
  ASSERT_GT(port, 0);
  EXPECT_EQ(pqtest::HttpCall(port, "GET", "/healthz").body, "ok");

  pq::CryptoSettings settings;
  // The key file may end in newlines; they are stripped so that the client gets the key text
  // alone.
  settings.rsaPublicKey = pqtest::ReadBytes(dir / "data" / "rsa_public.b64");
  while (!settings.rsaPublicKey.empty() && settings.rsaPublicKey.back() == '\n') settings.rsaPublicKey.pop_back();
  pqtest::GameClient client(port, settings);
  nlohmann::json auth = client.AuthDevice("\"device-program\"");
  ASSERT_EQ(auth.value("code", -1), 1) << auth.dump();
  std::string uid = auth["data"]["userInfo"]["uid"];
  std::string token = auth["data"]["token"];

  // The admin command works on the database of the running server.
  ASSERT_EQ(RunProgram("admin suspend " + uid + " --data-dir " + data, &output), 0) << output;
  // The default of 1 makes a reply without a code fail this check; where success is expected, the
  // default is -1 for the same reason.
  EXPECT_NE(client.Get("/levelGame/shop/shopList", token).Json().value("code", 1), 1);
  ASSERT_EQ(RunProgram("admin restore " + uid + " --data-dir " + data, &output), 0) << output;
  EXPECT_EQ(client.Get("/levelGame/shop/shopList", token).Json().value("code", -1), 1);
  EXPECT_NE(RunProgram("admin suspend 999999 --data-dir " + data, &output), 0);
  EXPECT_NE(RunProgram("admin ban " + uid + " --data-dir " + data, &output), 0);

  // The audit beside the running server: clean after play; a balance changed behind the
  // server's back is named with both figures.
  nlohmann::json start = client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", uid, token).Json();
  ASSERT_EQ(start.value("code", -1), 1) << start.dump();
  EXPECT_EQ(RunProgram("admin audit --data-dir " + data, &output), 0) << output;
  EXPECT_NE(output.find("1 players checked, 0 disagree"), std::string::npos) << output;
  {
    // The file is opened while the server still has it open, so the busy timeout waits up to ten
    // seconds for a lock instead of failing at once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "data" / "pebblequest.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE players SET state = json_set(state, '$.diamondNum', "
                           "json_extract(state, '$.diamondNum') + 5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Exactly 1 is expected, not just any failure, so a disagreement is told apart from a run that
  // could not start (-1).
  EXPECT_EQ(RunProgram("admin audit --data-dir " + data, &output), 1) << output;
  EXPECT_NE(output.find("player " + uid + ": stored gold"), std::string::npos) << output;
  EXPECT_NE(output.find("1 disagree"), std::string::npos) << output;

  EXPECT_EQ(serve.Signal(SIGTERM, 15), 0);
  // A refused connection shows that the listening socket went away with the process.
  EXPECT_FALSE(pqtest::HttpCall(port, "GET", "/healthz").connected);
}

// Both runs go through RunProgram, which waits for the end of the program, so a server that did
// start would hang the test here rather than fail it.
TEST(ServerProgramTest, ServeRefusesToStartWithoutAKeyPairOrWithBadSettings) {
  if (!std::filesystem::exists(ServerProgram())) {
    GTEST_SKIP() << ServerProgram() << " is not built; build the pebblequest-server target first";
  }
  pqtest::ScratchDir dir;
  std::string output;
  EXPECT_NE(RunProgram("serve --data-dir " + (dir / "none").string() + " --listen 127.0.0.1:0", &output), 0);
  EXPECT_NE(output.find("keygen"), std::string::npos) << output;
  // The listen address is a good one, so the unknown name is what the message has to point at.
  pqtest::WriteBytes(dir / "bad.json", R"({"listen": "127.0.0.1:0", "unknownSetting": 1})");
  EXPECT_NE(RunProgram("serve --config " + (dir / "bad.json").string(), &output), 0);
  EXPECT_NE(output.find("unknownSetting"), std::string::npos) << output;
}

}  // namespace

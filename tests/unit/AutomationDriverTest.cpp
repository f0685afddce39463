/*
 * Sends command lines to AutomationDriver and checks its JSON answers together with what they did
 * to the engine. The in-process tests share one path: a line goes in, the driver parses it, runs
 * the command against the test's engine and returns one object whose "ok" tells success from
 * failure. Single lines go through Handle, while one test feeds a whole stream through Run to
 * check the order of answers and the stop at quit. Where PQ_CLIENT_EXE is defined, the built
 * program is also run as a process of its own, with its output and exit status checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/PlayerPrefs.h"

using namespace engine;
using nlohmann::json;

namespace {

// Gives the timing test something to wait for: each routine creates a named object when its wait
// is over, so finding the object proves how much time has passed.
class Blinker : public Component {
 public:
  Routine ShowLater() {
    co_await WaitForSeconds{1.5};
    GameObject::Create("Later");
  }
  // Goes on even at a time scale of 0, when a WaitForSeconds would stand still.
  Routine ShowLaterInRealTime() {
    co_await WaitForSecondsRealtime{1.5};
    GameObject::Create("RealLater");
  }
};

class AutomationDriverTest : public pqtest::EngineTest {
 protected:
  // Takes the raw text, not a JSON value, so that broken lines can be sent too.
  json Ask(AutomationDriver& d, const std::string& line) { return d.Handle(line); }
};

TEST_F(AutomationDriverTest, BadLinesAreAnsweredWithErrors) {
  AutomationDriver d(E());
  // Only a part of the message is compared, enough to show that the right check turned the line
  // down.
  struct Case {
    const char* line;
    const char* errorPart;
  } cases[] = {
      {"not json", "not JSON"},
      {"[1,2]", "JSON object"},
      {"{\"seconds\":1}", "\"cmd\""},
      {"{\"cmd\":7}", "\"cmd\""},
      {"{\"cmd\":\"fly\"}", "unknown command"},
      {"{\"cmd\":\"advance\",\"seconds\":\"two\"}", "seconds"},
      {"{\"cmd\":\"advance\",\"seconds\":-1}", "seconds"},
      {"{\"cmd\":\"waitFor\"}", "name"},
      {"{\"cmd\":\"tap\",\"name\":\"Nowhere\"}", "no active object"},
      {"{\"cmd\":\"text\",\"id\":\"x\"}", "id"},
      {"{\"cmd\":\"text\",\"id\":1}", "language table"},
  };
  for (const Case& c : cases) {
    json a = Ask(d, c.line);
    EXPECT_EQ(a["ok"], false) << c.line;
    // A missing "error" reads as an empty text, so it fails this check instead of throwing.
    EXPECT_NE(a.value("error", "").find(c.errorPart), std::string::npos) << c.line << " -> " << a.dump();
  }
}

TEST_F(AutomationDriverTest, AdvanceAndWaitForRunGameTime) {
  AutomationDriver d(E());
  auto* b = GameObject::Create("Spawner")->AddComponent<Blinker>();
  b->StartRoutine(b->ShowLater());
  // The object is due at 1.5 s, so a wait of 1 s ends without it. Running out of time is a proper
  // answer: "ok" stays true and only "found" is false.
  json a = Ask(d, R"({"cmd":"waitFor","name":"Later","timeout":1})");
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["found"], false);
  EXPECT_NEAR(a["time"].get<double>(), 1.0, 1e-6);
  a = Ask(d, R"({"cmd":"waitFor","name":"Later","timeout":5})");
  EXPECT_EQ(a["found"], true);
  // The wait began at 1.0 s and ends as the object appears at 1.5 s, not at its limit of 6.0 s.
  EXPECT_NEAR(a["time"].get<double>(), 1.5, 0.02);
  a = Ask(d, R"({"cmd":"advance","seconds":2})");
  EXPECT_NEAR(a["time"].get<double>(), 3.5, 0.02);

  // While game time stands still (an advert over the game), both count real time: what runs
  // on real time moves on, and a wait still ends.
  E().SetTimeScale(0);
  b->StartRoutine(b->ShowLaterInRealTime());
  a = Ask(d, R"({"cmd":"advance","seconds":1})");
  EXPECT_NEAR(a["time"].get<double>(), 3.5, 1e-6) << "no game time passes";
  // One of the 1.5 real seconds has passed; the last half comes within the next wait.
  EXPECT_EQ(GameObject::Find("RealLater"), nullptr);
  a = Ask(d, R"({"cmd":"waitFor","name":"RealLater","timeout":2})");
  EXPECT_EQ(a["found"], true);
  a = Ask(d, R"({"cmd":"waitFor","name":"Never","timeout":0.5})");
  EXPECT_EQ(a["found"], false) << "the wait ends after its time-out of real time";
  E().SetTimeScale(1);
}

TEST_F(AutomationDriverTest, TreeStateTextAndGameCommands) {
  AutomationDriver d(E());
  GameObject* root = GameObject::Create("Root");
  GameObject::Create("Child", root)->tag = "Block";
  GameObject* hidden = GameObject::Create("Hidden", root);
  hidden->SetActive(false);
  json t = Ask(d, R"({"cmd":"tree"})");
  ASSERT_EQ(t["ok"], true);
  std::vector<std::string> paths;
  for (auto& o : t["objects"]) paths.push_back(o["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"Root", "Root/Child"})) << "inactive objects are left out";
  // A parent is listed before its child, so index 1 is Root/Child.
  EXPECT_EQ(t["objects"][1]["tag"], "Block");

  d.SetStateProvider([] { return json{{"user", {{"passLevel", 3}}}}; });
  // An id without a text is reported by nullopt, which the driver turns into an answer with "ok"
  // false.
  d.SetTextProvider([](int id, int lang) -> std::optional<std::string> {
    if (id != 10003) return std::nullopt;
    return lang == 2 ? "無廣告" : "No Ads.";
  });
  // The driver does not know tapCell by itself; the handler gets the whole request and its return
  // value is the answer.
  d.AddCommand("tapCell", [](const json& r) { return json{{"ok", true}, {"x", r.value("x", -1)}}; });
  json s = Ask(d, R"({"cmd":"state"})");
  EXPECT_EQ(s["user"]["passLevel"], 3);
  EXPECT_EQ(Ask(d, R"({"cmd":"text","id":10003,"lang":2})")["text"], "無廣告");
  EXPECT_EQ(Ask(d, R"({"cmd":"text","id":99})")["ok"], false);
  EXPECT_EQ(Ask(d, R"({"cmd":"tapCell","x":4,"y":2})")["x"], 4);
  // A time-out of 0 looks once without moving time on. Names may be paths, and an inactive object
  // counts as not found.
  EXPECT_EQ(Ask(d, R"({"cmd":"waitFor","name":"Root/Hidden","timeout":0})")["found"], false);
  EXPECT_EQ(Ask(d, R"({"cmd":"waitFor","name":"Root/Child","timeout":0})")["found"], true);
}

TEST_F(AutomationDriverTest, EveryLineOfAStreamGetsOneAnswerUntilQuit) {
  // An in-memory store keeps the test's preferences off the disk.
  PlayerPrefs::Open(":memory:");
  PlayerPrefs::SetInt("Lang", 2);
  AutomationDriver d(E());
  // Six lines, of which the blank one and the one after quit get no answer: 6 - 2 = 4. The broken
  // line is answered with an error and does not end the run.
  std::istringstream in(
      "{\"cmd\":\"prefs\"}\n\nbroken\n{\"cmd\":\"advance\",\"seconds\":0.5}\n{\"cmd\":\"quit\"}\n{\"cmd\":\"tree\"}\n");
  std::ostringstream out;
  d.Run(in, out);
  std::vector<json> answers;
  std::istringstream lines(out.str());
  for (std::string l; std::getline(lines, l);) answers.push_back(json::parse(l));
  ASSERT_EQ(answers.size(), 4u) << "blank lines are skipped, nothing after quit is read";
  EXPECT_EQ(answers[0]["prefs"]["Lang"], 2);
  EXPECT_EQ(answers[1]["ok"], false);
  EXPECT_EQ(answers[2]["ok"], true);
  EXPECT_EQ(answers[3], json({{"ok", true}}));
  // Quit only raises a request on the engine, which is still there to be asked.
  EXPECT_TRUE(E().quitRequested());
  PlayerPrefs::Close();
}

#ifdef PQ_CLIENT_EXE
// The real program over a pipe: one JSON line per command, the exit status of quit.
TEST(AutomationProcess, AnswersOverStandardInputAndOutput) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("pq-auto-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // program reads it.
  std::ofstream(dir / "in.txt")
      << "{\"cmd\":\"advance\",\"seconds\":1}\nnope\n{\"cmd\":\"prefs\"}\n{\"cmd\":\"quit\"}\n";
  // Standard error goes to a file of its own, so that every line read from the pipe should be a
  // JSON answer.
  std::string cmd = std::string(PQ_CLIENT_EXE) + " --headless --automation --seed 3 --data-dir " + dir.string() +
                    " < " + (dir / "in.txt").string() + " 2>" + (dir / "err.txt").string();
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose waits for the program to end and returns its wait status, from which WEXITSTATUS takes
  // the exit code.
  int status = ::pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<json> answers;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) answers.push_back(json::parse(l));
  ASSERT_EQ(answers.size(), 4u) << out;
  EXPECT_NEAR(answers[0]["time"].get<double>(), 1.0, 1e-6);
  EXPECT_EQ(answers[1]["ok"], false);
  EXPECT_TRUE(answers[2]["prefs"].is_object());
  EXPECT_EQ(answers[3]["ok"], true);
  EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite3"));
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace

// Screenshots: the automation driver's "screenshot" command and the runner's --screenshot
// option write PNGs of the current frame, drawn in software with no display.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "SdlTestSupport.h"
#include "UiTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/HeadlessRunner.h"
#include "engine/sdl/DesktopBackend.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace {

using namespace engine;
using nlohmann::json;

// Reads a PNG back: its size, its pixels (0xRRGGBB) and whether it has more than one colour.
struct Png {
  int width = 0, height = 0;
  // Stays true for an empty result too, so a failed read can never pass as a picture with content.
  bool blank = true;
  // Row-major with y counted downwards and no bounds check: in a 1080-wide picture (540, 400) is
  // index 400 * 1080 + 540 = 432540. Check the size before calling it.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  std::vector<uint32_t> pixels;
};
// A file that can't be loaded records a test failure and returns an empty Png, so the caller
// carries on with width 0 and no pixels to index.
Png ReadPng(const std::filesystem::path& path) {
  Png png;
  SDL_Surface* raw = IMG_Load(path.c_str());
  EXPECT_NE(raw, nullptr) << IMG_GetError();
  if (!raw) return png;
  // Converts to one known 32-bit layout, so the loop can read each pixel as a single uint32_t
  // whatever format the PNG was stored in.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  png.width = s->w;
  png.height = s->h;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      // The pitch is in bytes and may include padding, so dividing by 4 gives the row step in
      // pixels; s->w would go wrong on padded rows. The mask drops alpha.
      uint32_t p = static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] & 0xffffff;
      if (!png.pixels.empty() && p != png.pixels.front()) png.blank = false;
      png.pixels.push_back(p);
    }
  SDL_FreeSurface(s);
  return png;
}

class SdlScreenshot : public pqtest::SdlFrameTest {};

TEST_F(SdlScreenshot, AutomationCommandWritesThePictureOfTheFrame) {
  pqtest::TempDir dir("shot");
  GameObject* canvas = ui::CreateCanvas("Canvas");
  // Canvas y grows upwards and PNG rows grow downwards, so canvas y 960 to 1920 lands in rows 0 to
  // 959. That is why row 400 is orange below and row 1500 is black.
  pqtest::Box("Top", canvas, {0, 960, 1080, 960})->AddComponent<ui::Image>()->color = {1, 0.5f, 0, 1};
  Frames(1);
  AutomationDriver driver(E());
  AddRunnerCommands(driver, sdl::DesktopBackend());
  std::string path = (dir / "frame.png").string();
  json answer = driver.Handle(json{{"cmd", "screenshot"}, {"path", path}}.dump());
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["width"], 1080);
  Png png = ReadPng(path);
  // The size checks are fatal because the pixel lookups below would otherwise index outside the
  // vector.
  ASSERT_EQ(png.width, 1080);
  ASSERT_EQ(png.height, 1920);
  EXPECT_FALSE(png.blank);
  EXPECT_TRUE(pqtest::IsRgb(png.at(540, 400), 255, 128, 0)) << "the upper half is the orange image";
  EXPECT_TRUE(pqtest::IsRgb(png.at(540, 1500), 0, 0, 0));

  answer = driver.Handle(
      json{{"cmd", "screenshot"}, {"path", (dir / "small.png").string()}, {"width", 270}, {"height", 480}}.dump());
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(ReadPng(dir / "small.png").width, 270);

  // In turn: no path, a path of the wrong type, a zero width and a folder that doesn't exist. Each
  // must come back as an answer, not as an exception.
  for (const json& bad : {json{{"cmd", "screenshot"}}, json{{"cmd", "screenshot"}, {"path", 3}},
                          json{{"cmd", "screenshot"}, {"path", path}, {"width", 0}},
                          json{{"cmd", "screenshot"}, {"path", "/nonexistent/dir/frame.png"}}}) {
    json a = driver.Handle(bad.dump());
    EXPECT_EQ(a["ok"], false) << bad.dump();
    EXPECT_TRUE(a["error"].is_string() && !a["error"].get<std::string>().empty());
  }
  // Without a drawing backend the command says so.
  AutomationDriver bare(E());
  AddRunnerCommands(bare, {});
  // This path was written successfully above, so the refusal can only come from the missing
  // backend.
  json a = bare.Handle(json{{"cmd", "screenshot"}, {"path", path}}.dump());
  EXPECT_EQ(a["ok"], false);
}

TEST_F(SdlScreenshot, BackCommandRunsTheGamesHandlerElseQuits) {
  AutomationDriver driver(E());
  AddRunnerCommands(driver, {});
  int presses = 0;
  SetBackHandler([&] { ++presses; });
  EXPECT_EQ(driver.Handle(R"({"cmd":"back"})")["ok"], true);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(E().quitRequested());
  // Besides selecting the quit branch, this drops the lambda's reference to the local counter
  // before the test returns.
  SetBackHandler(nullptr);
  driver.Handle(R"({"cmd":"back"})");
  EXPECT_TRUE(E().quitRequested());
}

#ifdef PQ_CLIENT_EXE
// Goes through the shell, and args is appended unquoted, which is what lets a caller pass a
// redirection such as "< in.txt". Standard error goes to err.txt, so out receives standard output
// alone.
int RunClient(const std::string& args, const pqtest::TempDir& dir, std::string* out = nullptr) {
  // No display at all: the screenshot must not need one.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(PQ_CLIENT_EXE) +
                    " --data-dir " + (dir / "data").string() + " " + args + " 2>" + (dir / "err.txt").string();
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  if (out) *out = text;
  // Output has been read to its end by now, so the child can't be stuck on a full pipe while
  // pclose waits for it.
  return WEXITSTATUS(::pclose(p));
}

TEST(SdlScreenshotProcess, ScreenshotOptionWritesAPngAndStops) {
  // The client inherits the dummy audio driver from here, while RunClient removes the video one
  // from its environment.
  pqtest::UseDummyDrivers();
  pqtest::TempDir dir("shotproc");
  auto png = dir / "boot.png";
  EXPECT_EQ(RunClient("--headless --seed 1 --screenshot " + png.string() + " --after 0.5", dir), 0);
  ASSERT_TRUE(std::filesystem::exists(png));
  Png read = ReadPng(png);
  EXPECT_EQ(read.width, 1080);
  EXPECT_EQ(read.height, 1920);
  EXPECT_NE(RunClient("--headless --screenshot /nonexistent/dir/x.png", dir), 0);
  EXPECT_EQ(RunClient("--headless --automation --screenshot " + png.string(), dir), 2) << "automation has the command";
}

TEST(SdlScreenshotProcess, AutomationScreenshotOverThePipe) {
  pqtest::UseDummyDrivers();
  pqtest::TempDir dir("shotpipe");
  auto png = dir / "auto.png";
  // The quit line ends the client once the picture has been requested.
  pqtest::WriteFile(dir / "in.txt",
                    json{{"cmd", "screenshot"}, {"path", png.string()}}.dump() + "\n{\"cmd\":\"quit\"}\n");
  std::string out;
  EXPECT_EQ(RunClient("--headless --automation < " + (dir / "in.txt").string(), dir, &out), 0);
  // Replies come one per line, and the first belongs to the screenshot. Without a newline, find
  // gives npos and the whole output is parsed.
  json first = json::parse(out.substr(0, out.find('\n')));
  EXPECT_EQ(first["ok"], true) << out;
  EXPECT_EQ(ReadPng(png).height, 1920);
}
#endif

}  // namespace

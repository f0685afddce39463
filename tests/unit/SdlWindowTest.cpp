// The desktop window under SDL's dummy video driver: keys, pointers in canvas units through the
// letterbox, pausing while minimised, and drawing into the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include "SdlTestSupport.h"
#include "UiTestSupport.h"
#include "engine/Audio.h"
#include "engine/HeadlessRunner.h"
#include "engine/Input.h"
#include "engine/sdl/DesktopWindow.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace {

using namespace engine;
using engine::sdl::Viewport;

// Feeds hand-made SDL events straight into a DesktopWindow and checks what reaches the engine:
// back presses, quit requests, pointers, pausing and drawn pixels. Each test calls Open first,
// which creates the window on the fixture's engine and shared fonts. Events then go through
// HandleEvent, and Frames advances the engine so that the input state can be read. The window
// depends on both the engine and the SDL video session, so it is torn down before either.
class SdlWindow : public pqtest::SdlFrameTest {
 protected:
  void SetUp() override {
    SdlFrameTest::SetUp();
    video_ = std::make_unique<sdl::SdlSystem>(true);
    ASSERT_TRUE(video_->ok()) << video_->error();
  }
  void TearDown() override {
    window_.reset();
    video_.reset();
    // The handlers set by the tests capture their local counters by reference, so none may outlive
    // its test.
    SetBackHandler(nullptr);
    SdlFrameTest::TearDown();
  }
  // Returns a reference into window_, valid until the next Open or TearDown. A failed open is
  // reported without stopping the test, because a fatal assertion can't be used in a function that
  // returns a value.
  sdl::DesktopWindow& Open(int w, int h) {
    window_ = std::make_unique<sdl::DesktopWindow>(E(), *fonts_);
    RunOptions options;
    options.windowWidth = w;
    options.windowHeight = h;
    std::string error;
    EXPECT_TRUE(window_->Open(options, error)) << error;
    return *window_;
  }
  // Zero-initialising leaves key.repeat at 0, so this counts as a fresh press.
  static SDL_Event Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
  }
  // Motion and button events use different members of the SDL_Event union, so the type decides
  // which is filled. The which field tells a real mouse, 0 here, from SDL_TOUCH_MOUSEID.
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.which = which;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.which = which;
    }
    return e;
  }
  // Here x and y are fractions of the window from 0 to 1, unlike the pixel positions of the mouse
  // events.
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  static SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  }
  std::unique_ptr<sdl::SdlSystem> video_;
  std::unique_ptr<sdl::DesktopWindow> window_;
};

TEST_F(SdlWindow, EscapePressesTheBackKeyAndF11SwitchesFullScreen) {
  auto& w = Open(540, 960);
  int backs = 0;
  SetBackHandler([&] { ++backs; });
  w.HandleEvent(Key(SDLK_ESCAPE));
  w.HandleEvent(Key(SDLK_AC_BACK));
  EXPECT_EQ(backs, 2);
  EXPECT_FALSE(E().quitRequested());
  SDL_Event repeat = Key(SDLK_ESCAPE);
  repeat.key.repeat = 1;
  w.HandleEvent(repeat);
  EXPECT_EQ(backs, 2) << "a held key presses once";

  // Compared with the starting state, not a fixed value, so the test holds whichever mode the
  // window opens in.
  bool before = w.fullscreen();
  w.HandleEvent(Key(SDLK_F11));
  EXPECT_NE(w.fullscreen(), before);
  w.HandleEvent(Key(SDLK_F11));
  EXPECT_EQ(w.fullscreen(), before);

  SetBackHandler(nullptr);
  w.HandleEvent(Key(SDLK_ESCAPE));
  EXPECT_TRUE(E().quitRequested()) << "without a handler the back key asks to quit";
}

TEST_F(SdlWindow, ClosingTheWindowQuits) {
  auto& w = Open(540, 960);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  w.HandleEvent(quit);
  EXPECT_TRUE(E().quitRequested());
  // The quit request is already set, so Run must return 0 at once instead of waiting for events.
  EXPECT_EQ(w.Run(), 0);
}

TEST_F(SdlWindow, MouseAndTouchArrivePointersInCanvasUnits) {
  auto& w = Open(1000, 960);  // wider than the canvas: bars left and right
  Viewport vp = w.viewport();
  // The height limits the scale: 960 / 1920 = 0.5, against 1000 / 1080 for the width. The canvas
  // is then 540 pixels wide, with bars of (1000 - 540) / 2 = 230 on each side.
  ASSERT_NEAR(vp.scale, 0.5f, 1e-4);
  float barX = vp.x;  // in output pixels; the dummy driver has one pixel per point
  // The inverse of WindowToCanvas, flipping y because the canvas counts upwards: canvas (200, 300)
  // is window (330, 810).
  auto canvasAt = [&](Vec2 c) { return Vec2{barX + c.x * 0.5f, (1920 - c.y) * 0.5f}; };
  EXPECT_NEAR(w.WindowToCanvas(barX + 270, 480).x, 540, 0.01);
  EXPECT_NEAR(w.WindowToCanvas(barX + 270, 480).y, 960, 0.01);

  Vec2 p = canvasAt({200, 300});
  w.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(p.x), static_cast<int>(p.y)));
  Frames(1);
  EXPECT_TRUE(E().input().GetPointerDown());
  // One window pixel covers two canvas units, so cutting the position to whole pixels can shift it
  // by almost 2.
  EXPECT_NEAR(E().input().pointerPosition().x, 200, 2);
  EXPECT_NEAR(E().input().pointerPosition().y, 300, 2);
  // Moves while held are gathered; the last of a frame is delivered.
  Vec2 m1 = canvasAt({400, 500}), m2 = canvasAt({600, 700});
  w.HandleEvent(Mouse(SDL_MOUSEMOTION, static_cast<int>(m1.x), static_cast<int>(m1.y)));
  w.HandleEvent(Mouse(SDL_MOUSEMOTION, static_cast<int>(m2.x), static_cast<int>(m2.y)));
  // Events are handed over directly here, so the gathered move must be flushed by hand before the
  // frame that should see it.
  w.FlushMoves();
  Frames(1);
  EXPECT_TRUE(E().input().GetPointer());
  // 600 is the second move; 400 would mean that the first one was delivered instead.
  EXPECT_NEAR(E().input().pointerPosition().x, 600, 2);
  w.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, static_cast<int>(m2.x), static_cast<int>(m2.y)));
  Frames(1);
  EXPECT_TRUE(E().input().GetPointerUp());

  // Mouse events that SDL makes up from touches are left to the touch events.
  w.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID));
  Frames(1);
  EXPECT_FALSE(E().input().GetPointerDown());

  // The first finger is the primary pointer, wherever it lands (window fractions).
  w.HandleEvent(Finger(SDL_FINGERDOWN, 7, (barX + 270) / 1000.0f, 0.5f));
  // This finger lands at canvas (200, 1440). The position checked below must remain that of finger
  // 7, (540, 960).
  w.HandleEvent(Finger(SDL_FINGERDOWN, 9, (barX + 100) / 1000.0f, 0.25f));
  Frames(1);
  EXPECT_TRUE(E().input().GetPointerDown());
  EXPECT_NEAR(E().input().pointerPosition().x, 540, 2);
  EXPECT_NEAR(E().input().pointerPosition().y, 960, 2);
  w.HandleEvent(Finger(SDL_FINGERUP, 9, (barX + 100) / 1000.0f, 0.25f));
  Frames(1);
  EXPECT_FALSE(E().input().GetPointerUp()) << "the second finger is another pointer";
  // Only lifting the finger that came down first counts as releasing the primary pointer.
  w.HandleEvent(Finger(SDL_FINGERUP, 7, (barX + 270) / 1000.0f, 0.5f));
  Frames(1);
  EXPECT_TRUE(E().input().GetPointerUp());
}

TEST_F(SdlWindow, MinimisedWindowStopsGameTimeAndSound) {
  auto& w = Open(540, 960);
  Frames(1);
  double before = E().time().time;
  w.HandleEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_TRUE(w.paused());
  // Frames keep running while the window is minimised; it is the game clock that must stand still.
  Frames(10);
  EXPECT_DOUBLE_EQ(E().time().time, before) << "no game time passes";
  // Fatal, since the next line dereferences the pointer.
  ASSERT_NE(Audio::headless(), nullptr);
  EXPECT_TRUE(Audio::headless()->paused());
  w.HandleEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  EXPECT_FALSE(Audio::headless()->paused());
  Frames(1);
  EXPECT_GT(E().time().time, before);
  // Guards against a restore that leaves the game frozen or at another speed.
  EXPECT_DOUBLE_EQ(E().timeScale(), 1);

  // The game's own time scale survives a minimise; one it sets meanwhile wins.
  E().SetTimeScale(0.5);
  w.HandleEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  w.HandleEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  // The scale from before the minimise must come back, not a default of 1.
  EXPECT_DOUBLE_EQ(E().timeScale(), 0.5);
  w.HandleEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  E().SetTimeScale(2);
  w.HandleEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  // Restoring must not bring back the earlier 0.5 over the value chosen while minimised.
  EXPECT_DOUBLE_EQ(E().timeScale(), 2);
}

TEST_F(SdlWindow, TheFrameIsDrawnIntoTheWindow) {
  auto& w = Open(540, 960);
  GameObject* canvas = ui::CreateCanvas("Canvas");
  pqtest::Box("Panel", canvas, {0, 0, 1080, 960})->AddComponent<ui::Image>()->color = {0, 0, 1, 1};
  w.Present();
  // Read back before presenting again: the lower half is the blue panel.
  Viewport vp = w.viewport();
  // A 540 × 960 window has the canvas's own proportions, so there are no bars: this samples pixel
  // (270, 720), and top samples (270, 240). The panel covers window rows 480 to 959.
  SDL_Rect spot{static_cast<int>(vp.x + vp.width / 2), static_cast<int>(vp.y + vp.height * 0.75f), 1, 1};
  SDL_Rect top{spot.x, static_cast<int>(vp.y + vp.height * 0.25f), 1, 1};
  uint32_t lower = 0, upper = 0;
  // The rectangle is a single pixel of 4 bytes, so one uint32_t is enough and the pitch is 4.
  ASSERT_EQ(SDL_RenderReadPixels(w.renderer(), &spot, SDL_PIXELFORMAT_ARGB8888, &lower, 4), 0) << SDL_GetError();
  ASSERT_EQ(SDL_RenderReadPixels(w.renderer(), &top, SDL_PIXELFORMAT_ARGB8888, &upper, 4), 0) << SDL_GetError();
  EXPECT_TRUE(pqtest::IsRgb(lower, 0, 0, 255));
  EXPECT_TRUE(pqtest::IsRgb(upper, 0, 0, 0));
}

}  // namespace

/*
 * Translates SDL's events into engine input and drives the frame loop that draws the result. Run
 * handles the waiting events, queues the gathered moves, publishes the picture's place and then
 * steps the engine, which draws by calling back into Present. Presses and releases go into the
 * input queue at once, while moves wait in pendingMoves_, so a pointer sends its latest position
 * rather than every motion event. Open has to succeed before Run, since it creates the window, the
 * renderer and the frame renderer the loop relies on.
 */
#include "engine/sdl/DesktopWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/HeadlessRunner.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/sdl/FrameRenderer.h"

namespace engine::sdl {

DesktopWindow::DesktopWindow(Engine& engine, FontLibrary& fonts) : engine_(engine), fonts_(fonts) {}

// Ending the pause first gives the engine its time scale and sound back. The frame renderer owns
// textures made by renderer_, so it has to go before the renderer, and the renderer before its
// window.
DesktopWindow::~DesktopWindow() {
  if (paused_) SetPaused(false);
  engine_.SetScreen({});
  frame_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool DesktopWindow::Open(const RunOptions& options, std::string& error) {
  int w = options.windowWidth, h = options.windowHeight;
  // On a display with 1280 by 800 usable points this gives h = 720 and w = 405. With 400 by 800
  // usable, 405 exceeds the 360 allowed, so the width becomes 360 and the height follows as 640.
  if (w <= 0 || h <= 0) {
    // Portrait, nine tenths of the usable height of the display, the canvas's proportions.
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    h = std::max(480, usable.h * 9 / 10);
    w = h * 9 / 16;
    if (w > usable.w * 9 / 10 && usable.w > 0) {
      w = std::max(270, usable.w * 9 / 10);
      h = w * 16 / 9;
    }
  }
  // Lets the click that brings the window to the front also count as a press in the game.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow("Pebble Quest", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    error = std::string("the window cannot be opened: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 270, 480);
  // Tried first with acceleration and vertical sync; the software renderer is the fallback. vsync_
  // records which one was obtained, because Run has to pace the frames itself without it.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  vsync_ = renderer_ != nullptr;
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = std::string("nothing can draw into the window: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // A renderer can be created without the vertical sync that was asked for, so its reported
    // flags decide.
    vsync_ = vsync_ && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    Log::Info(std::string("drawing with SDL's ") + info.name + " renderer");
  }
  frame_ = std::make_unique<FrameRenderer>(renderer_, fonts_);
  SDL_SysWMinfo wm;
  // SDL_GetWindowWMInfo needs the version filled in before the call, or it refuses to answer.
  SDL_VERSION(&wm.version);
#if defined(SDL_VIDEO_DRIVER_X11)
  if (SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11)
    x11Window_ = static_cast<uint64_t>(wm.info.x11.window);
#endif
  PublishScreen();
  return true;
}

void DesktopWindow::PublishScreen() {
  if (!window_) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  // Fitted in window points rather than output pixels: the picture's place as the window
  // system sees it.
  Viewport points = Viewport::Fit(ww, wh);
  ScreenInfo screen;
  screen.width = points.width;
  screen.height = points.height;
  screen.left = points.x;
  screen.top = points.y;
  SDL_GetWindowPosition(window_, &screen.windowX, &screen.windowY);
  screen.x11Window = x11Window_;
  screen.windowed = true;
  engine_.SetScreen(screen);
}

bool DesktopWindow::fullscreen() const {
  // Either flag counts, so exclusive and desktop full screen are both recognised.
  return window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
}

void DesktopWindow::ToggleFullscreen() {
  if (!window_) return;
  if (SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    Log::Warning(std::string("full screen cannot be switched: ") + SDL_GetError());
}

Viewport DesktopWindow::viewport() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return Viewport::Fit(w, h);
}

// Scales window points to output pixels, then lets the viewport undo the letterboxing. With a
// window of 540 by 960 points and an output of 1080 by 1920 pixels, the point (270, 480) becomes
// pixel (540, 960), the middle of the canvas. Unknown or zero sizes fall back to a factor of 1.
Vec2 DesktopWindow::WindowToCanvas(float x, float y) const {
  int ww = 1, wh = 1, pw = 0, ph = 0;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &pw, &ph);
  // Window points and output pixels differ on high-density screens.
  float sx = ww > 0 && pw > 0 ? static_cast<float>(pw) / ww : 1;
  float sy = wh > 0 && ph > 0 ? static_cast<float>(ph) / wh : 1;
  return Viewport::Fit(pw, ph).PixelToCanvas({x * sx, y * sy});
}

void DesktopWindow::SetPaused(bool paused) {
  // Minimised and hidden can arrive one after the other. Without this return the second would
  // store the paused scale of 0 in scaleBeforePause_, and the game would stay frozen after the
  // window came back.
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    scaleBeforePause_ = engine_.timeScale();
    engine_.SetTimeScale(0);
  } else if (engine_.timeScale() == 0) {
    engine_.SetTimeScale(scaleBeforePause_);  // unless the game set a scale of its own meanwhile
  }
  Audio::backend().SetPaused(paused);
  engine_.SetApplicationPaused(paused);
}

void DesktopWindow::PointerDown(int id, Vec2 at) {
  // A move gathered before this press would otherwise be flushed after it and drag the new press
  // to an old position.
  pendingMoves_.erase(id);
  engine_.input().QueuePointer(PointerPhase::Down, at, id);
}

// Sends the waiting move ahead of the release, so a drag reaches its last position while still
// pressed and no move trails behind the release.
void DesktopWindow::PointerUp(int id, Vec2 at) {
  if (auto it = pendingMoves_.find(id); it != pendingMoves_.end()) {
    engine_.input().QueuePointer(PointerPhase::Move, it->second, id);
    pendingMoves_.erase(it);
  }
  engine_.input().QueuePointer(PointerPhase::Up, at, id);
}

void DesktopWindow::FlushMoves() {
  for (auto& [id, at] : pendingMoves_) engine_.input().QueuePointer(PointerPhase::Move, at, id);
  pendingMoves_.clear();
}

// Gives the pointer id of a finger, assigning one when `allocate` is set. An unknown finger that
// is moving or lifting yields -1, which the caller ignores.
int DesktopWindow::PointerFor(long long finger, bool allocate) {
  if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
  if (!allocate) return -1;
  // The first finger is the primary pointer unless the mouse holds it; others follow.
  for (int id = mouseDown_ ? 1 : 0;; ++id) {
    bool taken = std::any_of(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.second == id; });
    if (!taken) return fingers_[finger] = id;
  }
}

void DesktopWindow::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      engine_.RequestQuit(0);
      break;
    case SDL_KEYDOWN:
      // A held key acts once, however long the keyboard repeats it.
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) PressBack();
      if (e.key.keysym.sym == SDLK_F11) ToggleFullscreen();
      // SDL's key codes for letters are their lowercase ASCII values, so the cast yields 'a' to
      // 'z'.
      if ((e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) && e.key.keysym.sym >= SDLK_a && e.key.keysym.sym <= SDLK_z)
        PressShortcut(static_cast<char>(e.key.keysym.sym));
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Touches also arrive as mouse events; the finger events below handle those.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseAt_ = WindowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      mouseDown_ = true;
      PointerDown(0, mouseAt_);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      mouseAt_ = WindowToCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      // Hovering queues no move, but mouseAt_ is still kept current because the wheel scrolls at
      // that position.
      if (mouseDown_) pendingMoves_[0] = mouseAt_;
      break;
    case SDL_MOUSEBUTTONUP:
      // The mouseDown_ test drops a release whose press was already ended when the window lost
      // focus.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseAt_ = WindowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      mouseDown_ = false;
      PointerUp(0, mouseAt_);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      engine_.input().QueueScroll(mouseAt_, {e.wheel.preciseX * flip, e.wheel.preciseY * flip});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int ww = 1, wh = 1;
      SDL_GetWindowSize(window_, &ww, &wh);
      // Finger coordinates are fractions of the window, so 0.5 in a window 540 points wide is
      // point 270.
      Vec2 at = WindowToCanvas(e.tfinger.x * ww, e.tfinger.y * wh);
      int id = PointerFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN) PointerDown(id, at);
      if (e.type == SDL_FINGERMOTION) pendingMoves_[id] = at;
      if (e.type == SDL_FINGERUP) {
        PointerUp(id, at);
        // The finger gives up its id after the release is queued, which makes the id available to
        // later touches.
        fingers_.erase(e.tfinger.fingerId);
      }
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (frame_) frame_->TargetsLost();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          SetPaused(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          SetPaused(false);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A press the window will never see released is released where it was.
          if (mouseDown_) {
            mouseDown_ = false;
            PointerUp(0, mouseAt_);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// Serves as the engine's renderer callback during Step. An output without area is skipped because
// nothing could be fitted into it.
void DesktopWindow::Present() {
  if (!renderer_ || paused_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w <= 0 || h <= 0) return;
  frame_->Draw(w, h);
  SDL_RenderPresent(renderer_);
}

int DesktopWindow::Run() {
  engine_.SetRenderer([this] { Present(); });
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  while (!engine_.quitRequested()) {
    SDL_Event e;
    // Minimised: wake for events, and a few times a second so that replies still arrive.
    if (paused_ && SDL_WaitEventTimeout(&e, 100)) HandleEvent(e);
    while (SDL_PollEvent(&e)) HandleEvent(e);
    FlushMoves();
    PublishScreen();
    // An event may have asked to quit; leaving here avoids running one more game frame.
    if (engine_.quitRequested()) break;
    Uint64 now = SDL_GetPerformanceCounter();
    // A long stall (a dragged window, a debugger) counts as one tenth of a second.
    double dt = std::min((now - last) / frequency, 0.1);
    last = now;
    engine_.Step(dt);
    // Without vertical sync the loop sleeps for the rest of a sixtieth of a second: after 4 ms of
    // work, 12.67 ms remain and are cut to 12. While paused, the event wait at the top of the loop
    // limits the pace instead.
    if (!vsync_ && !paused_) {
      double spent = (SDL_GetPerformanceCounter() - now) / frequency;
      if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
    }
  }
  // The callback captures this window, so the engine must not keep it after the loop.
  engine_.SetRenderer(nullptr);
  return engine_.exitCode();
}

}  // namespace engine::sdl

// DesktopWindow: the game in a resizable portrait window. Each frame it turns the window's
// events into engine input (mouse and touch as pointers in canvas units, the wheel as scroll),
// runs one engine frame of the real time that passed, and draws it letterboxed at the output's
// full pixel resolution (crisp on high-density screens). Keys: Escape (and a device's back key)
// press the back key of HeadlessRunner.h, F11 toggles full screen. While the window is
// minimised or hidden the game's time stands still (time scale 0, restored afterwards unless
// the game changed it meanwhile), sounds pause, nothing is drawn, and the engine reports the
// application paused (Engine::SetApplicationPaused) until the window is back.
// Needs an SdlSystem with video alive; the engine and the FontLibrary must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/sdl/Viewport.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {
class Engine;
struct RunOptions;
}  // namespace engine

namespace engine::sdl {

class FontLibrary;
class FrameRenderer;

class DesktopWindow {
 public:
  DesktopWindow(Engine& engine, FontLibrary& fonts);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Opens the window (size from the options, else fitted to the display); false with a message.
  bool Open(const RunOptions& options, std::string& error);
  // Runs frames until the game quits; returns its exit status.
  int Run();

  // One window event; Run feeds every event through here.
  void HandleEvent(const SDL_Event& event);
  // Queues the pointer moves gathered from the events so far (one per pointer and frame).
  void FlushMoves();
  // Draws the current frame and shows it (nothing while minimised).
  void Present();

  void ToggleFullscreen();
  bool fullscreen() const;
  bool paused() const { return paused_; }
  // A point of the window (screen points, origin upper left) in canvas units.
  Vec2 WindowToCanvas(float x, float y) const;
  // Where the canvas sits in the window's output pixels.
  Viewport viewport() const;
  // Tells the engine where the picture is (Engine::SetScreen); Run does it every frame.
  void PublishScreen();

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  void SetPaused(bool paused);
  void PointerDown(int id, Vec2 at);
  void PointerUp(int id, Vec2 at);
  int PointerFor(long long finger, bool allocate);

  Engine& engine_;
  FontLibrary& fonts_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  uint64_t x11Window_ = 0;  // the window's X11 id, 0 on other window systems
  std::unique_ptr<FrameRenderer> frame_;
  bool vsync_ = false;
  bool paused_ = false;
  double scaleBeforePause_ = 1;
  bool mouseDown_ = false;
  Vec2 mouseAt_;
  std::map<long long, int> fingers_;  // touch finger -> pointer id
  std::map<int, Vec2> pendingMoves_;  // pointer id -> latest position this frame
};

}  // namespace engine::sdl

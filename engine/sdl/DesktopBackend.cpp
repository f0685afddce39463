/*
 * Builds the RunBackend for the desktop, with callbacks that save a screenshot, measure the ink of
 * a text and run the game in a window. They work on one Shared object, kept alive by the pointer
 * each lambda captures. Each calls Start first, which sets up SDL and the fonts on first use, and
 * then makes what else it needs.
 */
#include "engine/sdl/DesktopBackend.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/sdl/DesktopWindow.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/MixerAudio.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/TextInk.h"
#include "engine/sdl/TextRenderer.h"

namespace engine::sdl {
namespace {

// Members go in reverse order: the renderer before the fonts, the fonts before SDL.
struct Shared {
  std::unique_ptr<SdlSystem> sdl;
  std::unique_ptr<FontLibrary> fonts;
  std::unique_ptr<OffscreenRenderer> offscreen;
  std::unique_ptr<TextRenderer> measurer;

  // Parts are made once and then reused. A failed SdlSystem is kept too, so a later call asks the
  // same object again instead of making a new one.
  bool Start(std::string& error) {
    if (!sdl) sdl = std::make_unique<SdlSystem>();
    if (!sdl->ok()) {
      error = sdl->error();
      return false;
    }
    if (!fonts) fonts = std::make_unique<FontLibrary>();
    return true;
  }
  ~Shared() {
    // This runs before the members' own destructors, so a new member that uses SDL or the fonts
    // must be reset here too, or it would outlive them.
    offscreen.reset();
    measurer.reset();
    fonts.reset();
    sdl.reset();
  }
};

}  // namespace

RunBackend DesktopBackend() {
  auto shared = std::make_shared<Shared>();
  RunBackend backend;
  backend.screenshot = [shared](const std::string& path, int width, int height, std::string& error) {
    if (!shared->Start(error)) return false;
    if (!shared->offscreen) shared->offscreen = std::make_unique<OffscreenRenderer>(*shared->fonts);
    return shared->offscreen->Render(width, height, error) && shared->offscreen->SavePng(path, error);
  };
  backend.textInk = [shared](const ui::Text& text) -> std::optional<Rect> {
    std::string error;
    if (!shared->Start(error)) throw std::runtime_error(error);  // the command fails with it
    if (!shared->measurer) shared->measurer = std::make_unique<TextRenderer>(*shared->fonts);
    return TextInk(*shared->measurer, text);
  };
  backend.runWindow = [shared](Engine& engine, const RunOptions& options) {
    std::string error;
    if (!shared->Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    // Declared outside the block below, so that it outlives the window.
    SdlSystem video(true);
    if (!video.ok()) {
      std::fprintf(stderr, "%s\n(run the game headless with --headless where there is no display)\n",
                   video.error().c_str());
      return 2;
    }
    int code = 2;
    {
      DesktopWindow window(engine, *shared->fonts);
      if (!window.Open(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
      auto audio = std::make_unique<MixerAudio>();
      // Missing sound is not fatal: the game runs on with a warning.
      if (audio->ok())
        Audio::SetBackend(std::move(audio));
      else
        Log::Warning("sound is off: " + audio->error());
      code = window.Run();
      Audio::SetBackend(nullptr);
    }
    return code;
  };
  return backend;
}

}  // namespace engine::sdl

// Start-up of the SDL libraries the desktop backend uses: SDL itself, SDL_ttf and SDL_image, and
// on request SDL's video part (a window). Counted: every user holds an SdlSystem for as long as
// it draws, and the libraries shut down when the last one goes. Software drawing, fonts and
// images need no video part, so screenshots work with no display at all. Main thread only.
#pragma once

#include <string>

namespace engine::sdl {

class SdlSystem {
 public:
  explicit SdlSystem(bool video = false);
  ~SdlSystem();
  SdlSystem(const SdlSystem&) = delete;
  SdlSystem& operator=(const SdlSystem&) = delete;

  bool ok() const { return ok_; }
  // Why start-up failed (empty when it did not).
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  bool counted_ = false;
  bool video_ = false;
  std::string error_;
};

}  // namespace engine::sdl

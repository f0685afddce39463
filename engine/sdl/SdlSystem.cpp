/*
 * Starts the SDL libraries for the first holder and stops them after the last, using one count for
 * the libraries and another for the video part.
 */
#include "engine/sdl/SdlSystem.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace engine::sdl {
namespace {
int g_users = 0;
int g_videoUsers = 0;
}  // namespace

SdlSystem::SdlSystem(bool video) {
  if (g_users == 0) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(0) != 0) {
      error_ = std::string("SDL could not start: ") + SDL_GetError();
      return;
    }
    if (TTF_Init() != 0) {
      error_ = std::string("SDL_ttf could not start: ") + TTF_GetError();
      SDL_Quit();
      return;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);  // SVG and GIF need no loader library
  }
  ++g_users;
  // Set before video is tried: if that fails, the destructor still gives back this object's share
  // of the libraries, while video_ stays false and leaves the video count alone.
  counted_ = true;
  if (video) {
    if (g_videoUsers == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error_ = std::string("no display could be opened: ") + SDL_GetError();
      return;
    }
    ++g_videoUsers;
    video_ = true;
  }
  ok_ = true;
}

SdlSystem::~SdlSystem() {
  if (!counted_) return;
  if (video_ && --g_videoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (--g_users == 0) {
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
  }
}

}  // namespace engine::sdl

// Where the screen tests keep their pictures (<build>/test-artifacts/screens/), and the one
// check every picture gets before anyone looks at it: that it is not blank.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <set>

#include "ChildProcess.h"

namespace pqtest {

inline std::filesystem::path ArtefactDir() {
  auto dir = ProgramDir() / "test-artifacts" / "screens";
  std::filesystem::create_directories(dir);
  return dir;
}

// How many different colours a PNG has (a blank picture has 1), sampling every 7th pixel.
inline size_t Colours(const std::filesystem::path& png) {
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return 0;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return 0;
  std::set<uint32_t> seen;
  for (int y = 0; y < s->h; y += 7)
    for (int x = 0; x < s->w; x += 7) seen.insert(static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x]);
  SDL_FreeSurface(s);
  return seen.size();
}

}  // namespace pqtest

// pq-synth: writes the game's sounds as WAV files.
//   pq-synth OUTDIR NAME...   writes OUTDIR/NAME.wav for each named recipe
//   pq-synth OUTDIR           writes every recipe
//   pq-synth --list           prints the recipe names
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/synth/Recipes.h"
#include "tools/synth/Wav.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [NAME...] | --list\n", argv[0]);
    return 2;
  }
  if (std::string(argv[1]) == "--list") {
    for (const auto& r : synth::AllRecipes()) std::printf("%s\n", r.name.c_str());
    return 0;
  }
  std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "pq-synth: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  std::vector<const synth::Recipe*> chosen;
  for (int i = 2; i < argc; ++i) {
    const synth::Recipe* r = synth::FindRecipe(argv[i]);
    if (!r) {
      std::fprintf(stderr, "pq-synth: no recipe named \"%s\" (see --list)\n", argv[i]);
      return 1;
    }
    chosen.push_back(r);
  }
  if (chosen.empty())
    for (const auto& r : synth::AllRecipes()) chosen.push_back(&r);

  for (const synth::Recipe* r : chosen) {
    std::string error;
    synth::Signal s = r->render();
    if (!synth::WriteWav(dir / (r->name + ".wav"), s, error)) {
      std::fprintf(stderr, "pq-synth: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

// The game's sounds: one recipe per name the game plays (the board's effects, and the screens':
// "ButtonClick", "LevelWon", "LevelLost", "Reward"), plus the background music loop.
// Every recipe is deterministic (fixed seeds): the same build always writes the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/synth/Signal.h"

namespace synth {

struct Recipe {
  std::string name;    // the sound's name in the game, and its file name without ".wav"
  Signal (*render)();  // makes the sound
  bool loops = false;  // the end joins the start (background music)
};

const std::vector<Recipe>& AllRecipes();
// The recipe named `name`, or nullptr.
const Recipe* FindRecipe(std::string_view name);

// The recipes themselves (Effects.cpp, Music.cpp).
Signal CubePress();
Signal CubePressError();
Signal Ball();
Signal Stone();
Signal IceBreak();
Signal Collectable();
Signal Bomb();
Signal ColorBomb();
Signal Dynamite();
Signal BoosterAward();
Signal ReachedGoal();
Signal ButtonClick();
Signal LevelWon();
Signal LevelLost();
Signal Reward();
Signal MusicLoop();

}  // namespace synth

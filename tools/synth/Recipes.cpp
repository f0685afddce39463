/*
 * Keeps the table of sounds that can be rendered and finds them by exact name.
 */
#include "tools/synth/Recipes.h"

namespace synth {

const std::vector<Recipe>& AllRecipes() {
  // Built on the first call and not changed afterwards, so pointers into it, such as those
  // FindRecipe returns, stay valid while the program runs.
  static const std::vector<Recipe> recipes = {
      {"CubePressError", &CubePressError},
      {"CubePress", &CubePress},
      {"Ball", &Ball},
      {"Stone", &Stone},
      {"IceBreak", &IceBreak},
      {"Collectable", &Collectable},
      {"Bomb", &Bomb},
      {"ColorBomb", &ColorBomb},
      {"Dynamite", &Dynamite},
      {"BoosterAward", &BoosterAward},
      {"ReachedGoal", &ReachedGoal},
      {"ButtonClick", &ButtonClick},
      {"LevelWon", &LevelWon},
      {"LevelLost", &LevelLost},
      {"Reward", &Reward},
      {"MusicLoop", &MusicLoop, true},
  };
  return recipes;
}

const Recipe* FindRecipe(std::string_view name) {
  for (const Recipe& r : AllRecipes())
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace synth

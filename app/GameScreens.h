// The game's screens behind GameRoot's hooks: the retry popup, the prompt and the loading
// overlay on the popup host "LevelScene", the small tip under "TopCanvas", the faded
// scene change and the refresh of an open account popup. The root object (core/) cannot see the popup
// framework or the scenes, so the composition hands them in here. Each hook looks its
// host up when it is called: none keeps a pointer into a scene.
#pragma once

#include <nlohmann/json.hpp>

#include "core/GameRoot.h"

namespace pq {

GameRoot::Screens GameScreens();

// The popup stacks of every popup host of the loaded scenes, for the automation driver:
// [{"host": "LevelScene", "type": "...", "popups": ["RetryPopup(Clone)", ...]}, ...].
nlohmann::json PopupStacks();

}  // namespace pq

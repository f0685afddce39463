// Templates of the level entry: "Popups/StartGamePopup".
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterLevelEntryTemplates(engine::Resources& resources);

}  // namespace pq

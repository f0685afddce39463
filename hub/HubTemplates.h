// The economy screens of the home scene (lucky wheel, chest, tasks, shop, settings and the
// level-scene popups) as templates under "Popups/<Name>". Every screen of this folder adds its
// registration to RegisterHubTemplates; the composition root calls it once at start-up.
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterHubTemplates(engine::Resources& resources);

}  // namespace pq

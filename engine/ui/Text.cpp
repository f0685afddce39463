/*
 * Adds the string, markup included, to the component's JSON description.
 */
#include "engine/ui/Text.h"

#include <nlohmann/json.hpp>

namespace engine::ui {

void Text::Describe(nlohmann::json& out) const { out["text"] = text; }

}  // namespace engine::ui

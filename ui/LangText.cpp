/*
 * Rewrites a Text from its fill on each language event, listening from Awake until OnDestroy.
 */
#include "ui/LangText.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"

namespace pq {

namespace {
constexpr const char* kListener = "LangText";
}

void LangText::Awake() {
  // The callback holds a handle, not a bare pointer, so it skips the refill once the component is
  // gone.
  auto self = engine::MakeHandle(this);
  EventCenter::GetInstance().AddEventListener(LangManager::kLangChanged, EventAction::Named(this, kListener, [self] {
                                                if (LangText* t = self.get()) t->Refill();
                                              }));
}

void LangText::OnDestroy() {
  // Removal goes by the id, built from the same owner and name as in Awake; no callback is needed.
  EventCenter::GetInstance().RemoveEventListener(LangManager::kLangChanged,
                                                 EventAction::Named(this, kListener, nullptr).id);
}

void LangText::Refill() {
  if (!fill) return;
  if (auto* text = GetComponent<engine::ui::Text>()) text->text = fill();
}

void LangText::Describe(nlohmann::json& out) const { out["localized"] = true; }

}  // namespace pq

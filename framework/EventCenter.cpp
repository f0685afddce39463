/*
 * Keeps one listener list per event name and calls its listeners in the order added. Untyped
 * guards access to an existing entry, so a name used with the wrong argument kind throws before
 * its list is touched.
 */
#include "framework/EventCenter.h"

namespace pq {

void EventCenter::KindError(const std::string& name, const IEventInfo& entry, const char* used) {
  std::string has = entry.kind() == std::type_index(typeid(void)) ? "no argument" : "an argument";
  throw std::logic_error("event \"" + name + "\" was registered with " + has +
                         " of another kind than the one used here (" + used + ")");
}

EventInfo& EventCenter::Untyped(const std::string& name, IEventInfo& entry) {
  if (entry.kind() != std::type_index(typeid(void))) KindError(name, entry, "no argument");
  // The cast is valid only because the kind was compared first.
  return static_cast<EventInfo&>(entry);
}

void EventCenter::AddEventListener(const std::string& name, EventAction action) {
  auto it = eventDic.find(name);
  if (it == eventDic.end()) {
    auto entry = std::make_unique<EventInfo>();
    entry->actions.push_back(std::move(action));
    eventDic[name] = std::move(entry);
    return;
  }
  Untyped(name, *it->second).actions.push_back(std::move(action));
}

void EventCenter::RemoveEventListener(const std::string& name, const ListenerId& id) {
  auto it = eventDic.find(name);
  if (it == eventDic.end()) return;
  // Drops one registration, the latest match; an emptied entry stays and keeps its kind.
  RemoveLast(Untyped(name, *it->second).actions, id);
}

void EventCenter::EventTrigger(const std::string& name) {
  auto it = eventDic.find(name);
  if (it == eventDic.end()) return;
  // The copy keeps the loop valid even if a listener erases this event.
  auto actions = Untyped(name, *it->second).actions;
  for (auto& a : actions) a.call();
}

}  // namespace pq

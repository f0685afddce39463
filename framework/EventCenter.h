// EventCenter: the process-wide bus of named events through which screens tell each other to
// refresh (red dots, the level caption, the match-3 top bar). Main thread only.
//
// A listener is identified by its owner and its method, so presenting the same pair again
// removes it; make one with EventAction::Of(this, &MyClass::OnSomething). The first listener
// of a name fixes its argument kind (none, or one T); using the name with another kind
// throws std::logic_error and changes nothing. Entries outlive their listeners' objects:
// a listener must test that what it touches still exists.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/BaseManager.h"

namespace pq {

// The identity of a listener: its owner and a key standing for its method.
struct ListenerId {
  const void* owner = nullptr;
  std::string method;
  bool operator==(const ListenerId&) const = default;

  template <class C, class M>
  static ListenerId Of(const C* owner, M C::*method) {
    std::string bytes(sizeof(method), '\0');
    std::memcpy(bytes.data(), &method, sizeof(method));
    return {owner, bytes};
  }
};

struct EventAction {
  ListenerId id;
  std::function<void()> call;

  template <class C>
  static EventAction Of(C* owner, void (C::*method)()) {
    return {ListenerId::Of(owner, method), [owner, method] { (owner->*method)(); }};
  }
  // A listener that is not a method: `key` names it for removal.
  static EventAction Named(const void* owner, std::string key, std::function<void()> fn) {
    return {{owner, "named:" + key}, std::move(fn)};
  }
};

template <class T>
struct EventActionOf {
  ListenerId id;
  std::function<void(T)> call;

  template <class C>
  static EventActionOf Of(C* owner, void (C::*method)(T)) {
    return {ListenerId::Of(owner, method), [owner, method](T v) { (owner->*method)(v); }};
  }
  static EventActionOf Named(const void* owner, std::string key, std::function<void(T)> fn) {
    return {{owner, "named:" + key}, std::move(fn)};
  }
};

struct IEventInfo {
  virtual ~IEventInfo() = default;
  virtual std::type_index kind() const = 0;
};

struct EventInfo : IEventInfo {
  std::vector<EventAction> actions;
  std::type_index kind() const override { return typeid(void); }
};

template <class T>
struct EventInfoOf : IEventInfo {
  std::vector<EventActionOf<T>> actions;
  std::type_index kind() const override { return typeid(T); }
};

class EventCenter : public BaseManager<EventCenter> {
 public:
  std::map<std::string, std::unique_ptr<IEventInfo>> eventDic;

  void AddEventListener(const std::string& name, EventAction action);
  void RemoveEventListener(const std::string& name, const ListenerId& id);
  void EventTrigger(const std::string& name);

  template <class T>
  void AddEventListener(const std::string& name, EventActionOf<T> action) {
    auto it = eventDic.find(name);
    if (it == eventDic.end()) {
      auto entry = std::make_unique<EventInfoOf<T>>();
      entry->actions.push_back(std::move(action));
      eventDic[name] = std::move(entry);
      return;
    }
    Typed<T>(name, *it->second).actions.push_back(std::move(action));
  }

  template <class T>
  void RemoveEventListener(const std::string& name, const ListenerId& id) {
    auto it = eventDic.find(name);
    if (it == eventDic.end()) return;
    RemoveLast(Typed<T>(name, *it->second).actions, id);
  }

  template <class T>
  void EventTrigger(const std::string& name, T obj) {
    auto it = eventDic.find(name);
    if (it == eventDic.end()) return;
    // Walk the list as it stands now: listeners added or removed meanwhile count next time.
    auto actions = Typed<T>(name, *it->second).actions;
    for (auto& a : actions) a.call(obj);
  }

  void RemoveEvent(const std::string& name) { eventDic.erase(name); }
  void Clear() { eventDic.clear(); }

 private:
  friend class BaseManager<EventCenter>;
  EventCenter() = default;

  [[noreturn]] static void KindError(const std::string& name, const IEventInfo& entry, const char* used);

  template <class T>
  static EventInfoOf<T>& Typed(const std::string& name, IEventInfo& entry) {
    if (entry.kind() != std::type_index(typeid(T))) KindError(name, entry, typeid(T).name());
    return static_cast<EventInfoOf<T>&>(entry);
  }
  static EventInfo& Untyped(const std::string& name, IEventInfo& entry);

  template <class A>
  static void RemoveLast(std::vector<A>& actions, const ListenerId& id) {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
      if (it->id == id) {
        actions.erase(std::next(it).base());
        return;
      }
  }
};

}  // namespace pq

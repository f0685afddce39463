/*
 * Links a component to its object and to the current Engine: transform and name are read from the
 * object, while changes of the enabled flag and routine calls are passed to the Engine. The
 * accessors need an attached component, as they dereference gameObject_.
 */
#include "engine/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace engine {

Component::~Component() = default;

std::string Component::TypeName() const { return ShortTypeName(typeid(*this)); }

std::string ShortTypeName(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  // __cxa_demangle returns malloc memory, hence std::free as the deleter; on failure the mangled
  // name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && demangled ? demangled.get() : mangled;
  size_t colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

Transform& Component::transform() const { return gameObject_->transform; }
const std::string& Component::name() const { return gameObject_->name; }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !IsDestroying() && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
  if (on == enabled_) return;
  // Set before the Engine is told: ComponentAdded reads enabled_ to decide whether OnEnable
  // follows Awake.
  enabled_ = on;
  if (!Engine::exists()) return;
  if (on)
    Engine::current().EnableComponent(*this);
  else
    Engine::current().DisableComponent(*this);
}

RoutineId Component::StartRoutine(Routine routine) { return Engine::current().StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { Engine::current().StopRoutine(this, id); }
void Component::StopAllRoutines() { Engine::current().StopRoutines(this); }

}  // namespace engine

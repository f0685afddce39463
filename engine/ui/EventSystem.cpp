/*
 * Routes pointer input to handler components found by hit-testing and then walking up the parents.
 * PointerDown fixes the receivers of press, click and drag for the life of that press; PointerMove
 * feeds Drag, which decides when a drag begins, and PointerUp closes the press with up, click or
 * end-drag events. The state per pointer id lives in pointers_ from down to up. Handlers may
 * change the tree or destroy objects, so receivers are kept as Handles and looked up again before
 * use.
 */
#include "engine/ui/EventSystem.h"

#include <cmath>
#include <exception>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"

namespace engine::ui {
namespace {

bool Takes(const Component& c) { return c.isActiveAndEnabled(); }

// Checks the parents for pending destruction too, since an object goes down with its ancestor.
bool Live(const GameObject* obj) {
  if (!obj || !obj->activeInHierarchy()) return false;
  for (const GameObject* g = obj; g; g = g->parent())
    if (g->IsDestroying()) return false;
  return true;
}

// The nearest object from `from` upwards with an active, enabled handler of kind I.
template <class I>
GameObject* HandlerFor(GameObject* from) {
  // Disabled handlers are skipped, so the event can fall through to a handler further up.
  for (GameObject* g = from; g; g = g->parent())
    for (auto& c : g->components())
      if (dynamic_cast<I*>(c.get()) && Takes(*c)) return g;
  return nullptr;
}

// Calls `call` on every active, enabled handler of kind I on `target`.
template <class I, class Call>
void Send(GameObject* target, const char* what, Call&& call) {
  if (!Live(target)) return;
  // Components may be added or destroyed by a handler: walk a snapshot by Handles.
  std::vector<Handle<Component>> handlers;
  for (auto& c : target->components())
    if (dynamic_cast<I*>(c.get()) && Takes(*c)) handlers.push_back(MakeHandle(c.get()));
  for (auto& h : handlers) {
    Component* c = h.get();
    // Checked again because a handler called earlier in this loop may have destroyed or disabled
    // this one.
    if (!c || !Takes(*c)) continue;
    try {
      call(*dynamic_cast<I*>(c));
    } catch (const std::exception& e) {
      Log::Error(std::string(what) + " of " + c->TypeName() + " on '" + target->name + "' failed: " + e.what());
    }
  }
}

GameObject* HitObject(Vec2 p) {
  Graphic* g = RaycastTop(p);
  return g ? g->gameObject() : nullptr;
}

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

bool EventSystem::pressed(int id) const { return pointers_.count(id) > 0; }

bool EventSystem::dragging(int id) const {
  auto it = pointers_.find(id);
  return it != pointers_.end() && it->second.dragging;
}

GameObject* EventSystem::pressTarget(int id) const {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return nullptr;
  // The down handler takes precedence; the click handler is the answer when there was none or it
  // is gone.
  if (GameObject* g = it->second.downHandler.get()) return g;
  return it->second.clickHandler.get();
}

void EventSystem::PointerDown(int id, Vec2 pos) {
  if (pointers_.count(id)) PointerUp(id, pos);  // a lost release: finish the old press first
  // Hit-tested after the old press is finished, as its handlers may have changed what lies under
  // the pointer.
  GameObject* hit = HitObject(pos);
  Pointer p;
  p.pressPosition = p.position = pos;
  GameObject* down = HandlerFor<IPointerDownHandler>(hit);
  // The three receivers are searched separately and can be different objects: for a button inside
  // a scroll view, the button may get the click and the scroll view the drag.
  p.downHandler = MakeHandle(down);
  p.clickHandler = MakeHandle(HandlerFor<IPointerClickHandler>(hit));
  p.dragHandler = MakeHandle(HandlerFor<IDragHandler>(hit));
  PointerEventData data;
  data.pointerId = id;
  data.position = data.pressPosition = pos;
  data.target = hit;
  Send<IPointerDownHandler>(down, "OnPointerDown", [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
  // Read after the handlers ran, since one of them may have cleared it. The pointer is stored
  // after that, so for a fresh press pressed(id) is still false inside OnPointerDown.
  p.useDragThreshold = data.useDragThreshold;
  pointers_[id] = p;
}

void EventSystem::PointerMove(int id, Vec2 pos) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;  // hovering: nothing listens to it
  Vec2 delta = pos - it->second.position;
  it->second.position = pos;
  Drag(id, it->second, delta);
}

void EventSystem::Drag(int id, Pointer& p, Vec2 delta) {
  GameObject* dragObj = p.dragHandler.get();
  if (!dragObj) return;
  PointerEventData data;
  data.pointerId = id;
  data.position = p.position;
  data.pressPosition = p.pressPosition;
  data.delta = delta;
  data.useDragThreshold = p.useDragThreshold;
  if (!p.dragging) {
    // Measured in a straight line from the press point, not along the path: a move from (0,0) to
    // (6,8) is 10 and reaches the default threshold.
    bool far = Distance(p.position, p.pressPosition) >= dragThreshold;
    if (p.useDragThreshold && !far) return;
    // Without the threshold any real movement starts the drag, but an event that repeats the same
    // position does not.
    if (delta.x == 0 && delta.y == 0 && !far) return;
    p.dragging = true;
    // The drag takes the pointer from a different pressed object: that press ends unclicked.
    GameObject* press = p.downHandler.get() ? p.downHandler.get() : p.clickHandler.get();
    // When one object handles both press and drag, its up event waits for the release. If the
    // pressed object has just a click handler, no up event is sent here; the dragging flag is what
    // stops its click in PointerUp.
    if (press && press != dragObj) {
      PointerEventData up = data;
      up.target = HitObject(p.position);
      Send<IPointerUpHandler>(p.downHandler.get(), "OnPointerUp", [&](IPointerUpHandler& h) { h.OnPointerUp(up); });
      p.downHandler = nullptr;
    }
    data.dragging = true;
    data.target = HitObject(p.position);
    Send<IBeginDragHandler>(dragObj, "OnBeginDrag", [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
  }
  data.dragging = true;
  if (!data.target) data.target = HitObject(p.position);
  // The handle is read anew because OnBeginDrag may have destroyed the object.
  Send<IDragHandler>(p.dragHandler.get(), "OnDrag", [&](IDragHandler& h) { h.OnDrag(data); });
}

void EventSystem::PointerUp(int id, Vec2 pos) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  // A release away from the last known place moves the pointer there first.
  if (pos.x != it->second.position.x || pos.y != it->second.position.y) PointerMove(id, pos);
  // Searched again, as handlers run by PointerMove may have removed the entry.
  it = pointers_.find(id);
  if (it == pointers_.end()) return;
  // Copied and erased before any event goes out, so handlers see the pointer as released and may
  // start a new press with the same id.
  Pointer p = it->second;
  pointers_.erase(it);

  GameObject* hit = HitObject(pos);
  PointerEventData data;
  data.pointerId = id;
  data.position = pos;
  data.pressPosition = p.pressPosition;
  data.target = hit;
  data.dragging = p.dragging;
  Send<IPointerUpHandler>(p.downHandler.get(), "OnPointerUp", [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  GameObject* clicked = p.clickHandler.get();
  // Compares handlers, not the graphics hit: pressing a button's label and releasing on its
  // background still clicks. A release over nothing finds no handler and does not click.
  if (!p.dragging && clicked && HandlerFor<IPointerClickHandler>(hit) == clicked)
    Send<IPointerClickHandler>(clicked, "OnPointerClick", [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  if (p.dragging)
    Send<IEndDragHandler>(p.dragHandler.get(), "OnEndDrag", [&](IEndDragHandler& h) { h.OnEndDrag(data); });
}

// Independent of any press: the receiver is looked up afresh for each scroll event and pointers_
// is not touched.
void EventSystem::Scroll(Vec2 pos, Vec2 delta) {
  GameObject* hit = HitObject(pos);
  PointerEventData data;
  data.position = data.pressPosition = pos;
  data.scrollDelta = delta;
  data.target = hit;
  Send<IScrollHandler>(HandlerFor<IScrollHandler>(hit), "OnScroll", [&](IScrollHandler& h) { h.OnScroll(data); });
}

}  // namespace engine::ui

/*
 * Narrows a pointer press down in steps: no press gives nothing, a press that finds no camera or
 * no "Block" object gives the default tap, and a hit fills in the rest.
 */
#include "match3/BoardInput.h"

#include "engine/BoxCollider2D.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "match3/BoardView.h"
#include "match3/TileEntity.h"

namespace pq {

std::optional<BoardTap> BoardInput::Poll(const BoardView& view) const {
  engine::Input& input = engine::Engine::current().input();
  if (!input.GetPointerDown()) return std::nullopt;
  BoardTap tap;
  engine::Camera* camera = view.camera.get();
  if (!camera) return tap;
  engine::Vec3 world = camera->ScreenToWorldPoint(input.pointerPosition());
  engine::GameObject* hit = engine::Physics2D::OverlapPoint(world.xy());
  if (!hit || hit->tag != "Block") return tap;
  tap.tile = hit;
  tap.entity = hit->GetComponent<TileEntity>();
  tap.cell = view.IndexOf(hit);
  // A tagged object outside the cell list has index -1, so Iced is asked about real cells alone.
  tap.iced = tap.cell >= 0 && view.Iced(tap.cell);
  return tap;
}

}  // namespace pq

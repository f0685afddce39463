/*
 * Mirrors the logical board in pooled game objects. Build creates the objects and fills three
 * parallel lists, tileEntities, blockers and tilePositions, all indexed by x + y * width; Apply
 * then replays the board's events on them in order, with effects, sounds and falls. Build appends
 * to the lists, so Clear must come before a rebuild, and the methods that place tiles, backgrounds
 * or the camera need a finished Build. Objects are held by handle, and an empty handle stands for
 * a cell with nothing to show.
 */
#include "match3/BoardView.h"

#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/AutoKillPooled.h"
#include "framework/ObjectPool.h"
#include "framework/PooledObject.h"
#include "match3/Block.h"
#include "match3/Bomb.h"
#include "match3/Booster.h"
#include "match3/GamePools.h"
#include "match3/TileEntity.h"
#include "match3/TileParticles.h"
#include "scenes/PlaySound.h"
#include "ui/Animator.h"
#include "ui/SafeAreaPanel.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

engine::SpriteRenderer* SpriteOf(GameObject* go) { return go ? go->GetComponent<engine::SpriteRenderer>() : nullptr; }

void SetSortingOrder(GameObject* go, int order) {
  if (auto* sprite = SpriteOf(go)) sprite->sortingOrder = order;
}

}  // namespace

// ---- cell tests -------------------------------------------------------------------------------

bool BoardView::IsColorBlock(const TileEntity* e) {
  // A cast of null gives null, so these tests accept an empty cell's entity and answer false.
  auto* b = dynamic_cast<const Block*>(e);
  return b && IsColorType(b->type);
}
bool BoardView::IsEmptyBlock(const TileEntity* e) {
  auto* b = dynamic_cast<const Block*>(e);
  return b && b->type == BlockType::Empty;
}
bool BoardView::IsStoneBlock(const TileEntity* e) {
  auto* b = dynamic_cast<const Block*>(e);
  return b && b->type == BlockType::Stone;
}
bool BoardView::IsBoosterBlock(const TileEntity* e) { return dynamic_cast<const Booster*>(e) != nullptr; }

int32_t BoardView::IndexOf(const GameObject* go) const {
  // Null must be turned away first: it would equal the get() of an empty cell and return that
  // cell's index.
  if (!go) return -1;
  for (size_t i = 0; i < tileEntities.size(); ++i)
    if (tileEntities[i].get() == go) return static_cast<int32_t>(i);
  return -1;
}

// Null covers three cases: an index out of range, an empty cell, and an object without a
// TileEntity.
TileEntity* BoardView::EntityAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(tileEntities.size())) return nullptr;
  GameObject* go = tileEntities[index].get();
  return go ? go->GetComponent<TileEntity>() : nullptr;
}

std::optional<Vec2> BoardView::CellCanvasPoint(int32_t x, int32_t y) const {
  engine::Camera* cam = camera.get();
  if (x < 0 || x >= level_.width || y < 0 || y >= level_.height || !cam) return std::nullopt;
  size_t i = static_cast<size_t>(x + y * level_.width);
  // The level's size can be known while the positions are not, before Build or after Clear.
  if (i >= tilePositions.size()) return std::nullopt;
  Vec2 p = tilePositions[i];
  return cam->WorldToScreenPoint({p.x, p.y, 0});
}

// ---- layout -----------------------------------------------------------------------------------

void BoardView::Clear() {
  if (GamePools* pools = gamePools.get()) {
    for (ObjectPool* pool : pools->AllPools()) {
      // Tweens stop before the pool takes its objects back, or they would go on moving objects
      // that are already free for reuse.
      for (GameObject* child : pool->gameObject()->GetChildren()) engine::Engine::current().tweens().KillByOwner(child);
      pool->Reset();
    }
  }
  tileEntities.clear();
  blockers.clear();
  tilePositions.clear();
}

// Works in three passes: tiles are placed from a corner at 0, then shifted to the centre, then
// covered with ice. The board must have the level's width and height, since placed is sized by one
// and indexed by the other.
void BoardView::Build(const Board& board) {
  GamePools* pools = gamePools.get();
  if (!pools) return;
  const int32_t width = level_.width, height = level_.height;
  std::vector<Vec3> placed(board.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      TileEntity* entity = pools->GetTileEntity(board.At(x, y));
      GameObject* go = entity ? CreateBlock(entity->gameObject()) : nullptr;
      if (auto* sprite = SpriteOf(go)) {
        // The tile's size at rest: a spawn animation already running must not change the layout.
        Vec2 size = sprite->localSize();
        // Tiles are taken to share one size. A cell without a sprite reuses the size found before
        // it, and the last one found serves the centring and later spawns.
        blockWidth = size.x;
        blockHeight = size.y;
        sprite->sortingOrder = height - y;  // upper rows draw behind lower rows
      }
      // The y is negative because row 0 is the top row and world y grows upwards.
      placed[x + y * width] = {(blockWidth + horizontalSpacing) * x, -(blockHeight + verticalSpacing) * y, 0};
      if (go) go->transform.SetPosition(placed[x + y * width]);
      // Cells without a tile still get an entry, or the later indices would shift.
      tileEntities.push_back(go ? go->handle() : engine::Handle<GameObject>());
    }
  }

  // Centre the board horizontally on 0 and vertically on the anchor.
  const float w = (blockWidth + horizontalSpacing) * static_cast<float>(width - 1);
  const float h = (blockHeight + verticalSpacing) * static_cast<float>(height - 1);
  const float anchorY = LevelAnchor().y;
  for (int32_t i = 0; i < board.size(); ++i) {
    // With 5 columns at a pitch of 1, w is 4 and the columns move from 0..4 to -2..2. Rows run
    // from 0 down to -h, so adding h / 2 puts their middle on the anchor.
    Vec3 p{placed[i].x - w / 2, placed[i].y + h / 2 + anchorY, placed[i].z};
    if (GameObject* go = tileEntities[i].get()) {
      p.z = go->transform.position().z;
      go->transform.SetPosition(p);
    }
    // Recorded for empty cells as well, since tiles may later fall or spawn into them.
    tilePositions.push_back({p.x, p.y});
  }

  ObjectPool* icePool = pools->icePool.get();
  for (int32_t i = 0; i < board.size(); ++i) {
    GameObject* ice = board.HasIce(i) && icePool ? icePool->GetObject() : nullptr;
    if (ice) {
      ice->transform.SetPosition({tilePositions[i].x, tilePositions[i].y, 0});
      SetSortingOrder(ice, 10);
    }
    // An empty handle for a cell without ice keeps blockers in step with the cells.
    blockers.push_back(ice ? ice->handle() : engine::Handle<GameObject>());
  }
}

// Uses tilePositions, so it must follow Build. Holes are read from the level's own tiles, not from
// the live board.
void BoardView::CreateBackgroundTiles() {
  GameObject* root = GameObject::Create("BackgroundTiles");
  for (int32_t i = 0; i < static_cast<int32_t>(tilePositions.size()); ++i) {
    auto* cell = dynamic_cast<const BlockTile*>(level_.tiles[i].get());
    if (cell && cell->type == BlockType::Empty) continue;  // holes get no background
    GameObject* bg = GameObject::Create("Background", root);
    auto* sprite = bg->AddComponent<engine::SpriteRenderer>();
    sprite->sprite = backgroundSprite;
    sprite->color = backgroundColor;
    sprite->sortingLayerName = "Game";
    // Tile orders go down to 1 in the bottom row, so within one sorting layer -2 lies behind them
    // all.
    sprite->sortingOrder = -2;
    bg->transform.SetPosition({tilePositions[i].x, tilePositions[i].y, 0});
  }
}

// Needs the block width that Build measured.
void BoardView::FitCamera(const GameConfiguration& config) {
  engine::Camera* cam = camera.get();
  if (!cam) return;
  const float w = (blockWidth + horizontalSpacing) * static_cast<float>(level_.width - 1);
  Vec2 screen = SafeAreaPanel::ScreenSize();
  float zoom = config.GetZoomLevel(static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y));
  // The visible width is to be w * zoom; the screen ratio turns it into a height, and 0.5 halves
  // it. With w 4, zoom 1.5 and a 1000 x 2000 screen the size is 4 * 1.5 * 2 * 0.5 = 6.
  cam->orthographicSize = w * zoom * (screen.y / screen.x) * 0.5f;
}

// Pooled objects are reused, so Spawn has to run each time one is put on the board. Null passes
// through.
GameObject* BoardView::CreateBlock(GameObject* go) {
  if (auto* entity = go ? go->GetComponent<TileEntity>() : nullptr) entity->Spawn();
  return go;
}

// ---- what the board did -----------------------------------------------------------------------

void BoardView::Apply(const BoardEvents& events) {
  GamePools* pools = gamePools.get();
  if (!pools) return;
  const int32_t width = level_.width, height = level_.height;
  // The order matters: an event's index refers to the cells as the events before it left them.
  for (const BoardEvent& e : events) {
    switch (e.type) {
      case BoardEvent::Type::Destroyed: {
        GameObject* go = tileEntities[e.index].get();
        if (!go) break;
        // Effects and Explode come before ReturnTile, while the tile is still in place and its
        // position can be read.
        if (GameObject* fx = pools->GetParticles(e.tile)) {
          fx->transform.SetPosition(go->transform.position());
          for (TileParticles* p : fx->GetComponentsInChildren<TileParticles>()) p->Play();
        }
        // Ball and stone sound regardless of playSound; the flag governs the other blocks. A
        // booster makes no sound here.
        if (e.tile.IsBlock(BlockType::Ball))
          PlayGameSound("Ball");
        else if (e.tile.IsBlock(BlockType::Stone))
          PlayGameSound("Stone");
        else if (e.tile.IsBlock() && e.playSound)
          PlayGameSound("CubePress");
        if (auto* entity = go->GetComponent<TileEntity>()) entity->Explode();
        // The cell lets go of the object before the pool gets it; a handle left behind could point
        // at a tile reused elsewhere.
        tileEntities[e.index] = {};
        ReturnTile(go);
        break;
      }
      case BoardEvent::Type::IceBroken: {
        ReturnTile(blockers[e.index].get());
        blockers[e.index] = {};
        Vec2 p = tilePositions[e.index];
        PlayEffect(pools->iceParticlesPool.get(), {p.x, p.y, 0});
        PlayGameSound("IceBreak");
        break;
      }
      case BoardEvent::Type::Removed:
        // The silent way out: no particles, sound or Explode.
        ReturnTile(tileEntities[e.index].get());
        tileEntities[e.index] = {};
        break;
      case BoardEvent::Type::BoosterCreated: {
        ObjectPool* pool = pools->GetBoosterPool(e.tile.boosterType);
        GameObject* go = pool ? pool->GetObject() : nullptr;
        // PlaceBooster overwrites the cell's handle without returning an old tile, so an earlier
        // event must have emptied the cell.
        if (go) PlaceBooster(CreateBlock(go), e.index);
        break;
      }
      case BoardEvent::Type::BoosterFired: {
        // DestroyBooster reports firing before destruction, so the booster's object is still in
        // its cell here.
        GameObject* go = tileEntities[e.index].get();
        auto* booster = go ? go->GetComponent<Booster>() : nullptr;
        if (!booster) break;
        if (auto* bomb = dynamic_cast<Bomb*>(booster)) {
          // Set on each firing, because ShowFx follows and a pooled bomb may still carry the flags
          // of its last use.
          bomb->hasMatchingCombo = e.combo == ComboType::Matching;
          bomb->hasNonMatchingCombo = e.combo == ComboType::NonMatching;
        }
        booster->ShowFx(*pools, *this, e.index);
        break;
      }
      case BoardEvent::Type::Moved: {
        GameObject* go = tileEntities[e.from].get();
        // The lists change at once while the object is still falling, so later events already find
        // it in its new cell. The two cells must differ, or the next line would empty the target.
        tileEntities[e.index] = tileEntities[e.from];
        tileEntities[e.from] = {};
        if (go) Fall(go, tilePositions[e.index]);
        break;
      }
      case BoardEvent::Type::Spawned: {
        TileEntity* entity = pools->GetTileEntity(e.tile);
        GameObject* go = entity ? CreateBlock(entity->gameObject()) : nullptr;
        tileEntities[e.index] = go ? go->handle() : engine::Handle<GameObject>();
        if (!go) break;
        // New blocks start stacked above the column's top cell.
        Vec2 top = tilePositions[e.index % width];
        // The remainder of index by width is the column's cell in row 0: index 12 at width 5 gives
        // cell 2. With that cell at y 3, a pitch of 1 and a drop of 2, the block starts at y 5.
        go->transform.SetPosition({top.x, top.y + (blockHeight + verticalSpacing) * static_cast<float>(e.drop), 0});
        Fall(go, tilePositions[e.index]);
        break;
      }
      case BoardEvent::Type::ColumnSorted:
        // Here drop is a number of rows counted down from index. Moved and Spawned leave sorting
        // orders alone, so this restores the rule of height - y once a column has settled.
        for (int32_t y = 0; y < e.drop && y < height; ++y)
          SetSortingOrder(tileEntities[e.index + y * width].get(), height - y);
        break;
      case BoardEvent::Type::Collected: {
        GameObject* go = tileEntities[e.index].get();
        tileEntities[e.index] = {};
        if (!go) break;
        // Copied before the tile goes back, as the text and the particles both need it.
        Vec3 p = go->transform.position();
        ShowScoreText(100, p.xy());  // shown only: collecting scores nothing
        PlayEffect(pools->collectableParticlesPool.get(), p);
        PlayGameSound("Collectable");
        if (auto* entity = go->GetComponent<TileEntity>()) entity->Explode();
        ReturnTile(go);
        break;
      }
      case BoardEvent::Type::Replaced: {
        // The old tile goes back first, which lets the pool hand the same object out again for the
        // new one.
        ReturnTile(tileEntities[e.index].get());
        TileEntity* entity = pools->GetTileEntity(e.tile);
        GameObject* go = entity ? CreateBlock(entity->gameObject()) : nullptr;
        tileEntities[e.index] = go ? go->handle() : engine::Handle<GameObject>();
        if (!go) break;
        go->transform.SetPosition({tilePositions[e.index].x, tilePositions[e.index].y, 0});
        // The row comes from the index: 12 at width 5 is row 2, so at height 8 the order is 6.
        SetSortingOrder(go, height - e.index / width);
        break;
      }
    }
  }
}

void BoardView::ReturnTile(GameObject* go) {
  if (!go) return;
  // A fall still running would otherwise keep moving the object after the pool has given it out
  // again.
  engine::Engine::current().tweens().KillByOwner(go);
  if (auto* pooled = go->GetComponent<PooledObject>())
    pooled->ReturnToPool();
  else
    go->SetActive(false);
}

void BoardView::Fall(GameObject* go, Vec2 to) {
  // A tile can be sent on before its last fall ends; two moves at once would pull it to different
  // cells.
  engine::Engine::current().tweens().KillByOwner(go);
  // The callback runs later, so it holds a handle and looks the object up again instead of keeping
  // a pointer.
  auto handle = go->handle();
  engine::TweenMove(go, {to.x, to.y, 0}, blockFallSpeed).SetEase(engine::Ease::InQuad).OnComplete([handle] {
    // The tween dies with its tile; a tile sent back to its pool meanwhile shows nothing.
    GameObject* g = handle.get();
    if (g && g->activeInHierarchy()) Trigger(g, "Falling");
  });
}

// Puts the booster straight into its cell with no fall, so it sets the sorting order itself.
void BoardView::PlaceBooster(GameObject* booster, int32_t index) {
  booster->transform.SetPosition({tilePositions[index].x, tilePositions[index].y, 0});
  tileEntities[index] = booster->handle();
  SetSortingOrder(booster, level_.height - index / level_.width);
  if (GamePools* pools = gamePools.get())
    PlayEffect(pools->boosterSpawnParticlesPool.get(), booster->transform.position());
}

// ---- score texts and the hint -----------------------------------------------------------------

void BoardView::ShowScoreText(int32_t score, Vec2 worldPosition) {
  ObjectPool* pool = scoreTextPool.get();
  engine::Camera* cam = camera.get();
  if (!pool || !cam) return;
  GameObject* go = pool->GetObject();
  if (!go) return;
  // The parent must be right before the position is set, since anchoredPosition is relative to it.
  if (GameObject* canvas = scoreCanvas.get(); canvas && go->parent() != canvas) go->SetParent(canvas);
  engine::Engine::current().tweens().KillByOwner(go);
  auto* label = go->GetComponentInChildren<engine::ui::Text>();
  if (label) {
    label->text = "+" + std::to_string(score);
    // A reused label was faded to 0 by its last showing.
    label->SetAlpha(1);
  }
  engine::ui::RectTransform* rect = engine::ui::RectOf(go);
  if (!rect) return;
  Vec2 vp = cam->WorldToViewportPoint({worldPosition.x, worldPosition.y, 0});
  const float cw = engine::ui::Canvas::kWidth, ch = engine::ui::Canvas::kHeight;
  // Viewport coordinates run from 0 to 1 and canvas ones from the centre: 0.5 becomes 0, and 0.75
  // becomes a quarter of the canvas width.
  rect->anchoredPosition = {vp.x * cw - cw * 0.5f, vp.y * ch - ch * 0.5f};
  engine::ui::TweenAnchorPos(rect, rect->anchoredPosition + Vec2{0, 150}, 1.0f).SetEase(engine::Ease::SmoothStep);
  // Starts halfway through the one-second rise and ends together with it.
  if (label) engine::ui::TweenFade(label, 0, 0.5f).SetDelay(0.5f).SetEase(engine::Ease::SmoothStep);
}

// Cells must be valid indices. An empty list forgets the previous tiles and leaves suggestedMatch
// as it was.
void BoardView::ShowHint(const std::vector<int32_t>& cells) {
  suggestedMatchBlocks.clear();
  if (cells.empty()) return;
  for (int32_t c : cells) {
    GameObject* go = tileEntities[c].get();
    // Handles, because a hinted tile may be gone by the time the hint is reset.
    suggestedMatchBlocks.push_back(go ? go->handle() : engine::Handle<GameObject>());
    if (go) Trigger(go, "SuggestedMatch");
  }
  suggestedMatch = true;
}

void BoardView::ResetHint() {
  suggestedMatch = false;
  // The last hint's tiles are kept: every tap resets those still shown.
  for (const auto& h : suggestedMatchBlocks)
    if (GameObject* go = h.get(); go && go->activeInHierarchy()) Trigger(go, "Reset");
}

// Unlike ResetHint it forgets the tiles without sending them the "Reset" trigger.
void BoardView::ClearHint() {
  suggestedMatch = false;
  suggestedMatchBlocks.clear();
}

// ---- effects ----------------------------------------------------------------------------------

Vec2 BoardView::LevelAnchor() const {
  // Without an anchor object the board is centred on the world origin.
  GameObject* anchor = levelLocation.get();
  return anchor ? anchor->transform.position().xy() : Vec2{0, 0};
}

// A missing pool or object just means no effect. The object is moved before its particles start,
// so they play at the given place.
void BoardView::PlayEffect(ObjectPool* pool, Vec3 position) {
  GameObject* fx = pool ? pool->GetObject() : nullptr;
  if (!fx) return;
  fx->transform.SetPosition(position);
  // Effects go back to their pool by themselves; a reused object keeps its one timer.
  if (!fx->GetComponent<AutoKillPooled>()) fx->AddComponent<AutoKillPooled>();
  for (TileParticles* particles : fx->GetComponentsInChildren<TileParticles>()) particles->Play();
}

void BoardView::PlayGameSound(const std::string& name) const {
  if (PlaySound* player = sound.get()) player->Play(name);
}

void BoardView::Trigger(GameObject* go, const std::string& trigger) {
  // Objects without an Animator are skipped, so callers need not check for one.
  if (auto* animator = go ? go->GetComponent<Animator>() : nullptr) animator->SetTrigger(trigger);
}

}  // namespace pq

/*
 * Builds the match-3 screen and its objects in code, and registers the builders under template
 * paths. RegisterMatch3 only stores the builders; an object appears when its template is
 * instantiated, and the screen when its scene is loaded. BuildGameScene then creates the camera,
 * the board view and the interface, and stores handles to them in GameScene, GameUi and the
 * booster bar. SetUpBoardView gives the board its pools, which instantiate tiles and effects by
 * path. The paths used there must therefore match the registered ones, and registration must come
 * before a pool makes its first object.
 */
#include "match3/Match3Registry.h"

#include <string>
#include <vector>

#include "engine/BoxCollider2D.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Sequence.h"
#include "engine/SpriteRenderer.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/AutoKillPooled.h"
#include "framework/ObjectPool.h"
#include "match3/Block.h"
#include "match3/Blocker.h"
#include "match3/Bomb.h"
#include "match3/BuyBoosterButton.h"
#include "match3/CameraBackdrop.h"
#include "match3/ColorBomb.h"
#include "match3/Dynamite.h"
#include "match3/GamePools.h"
#include "match3/GameScene.h"
#include "match3/GameUi.h"
#include "match3/GoalUi.h"
#include "match3/LevelPopupTemplates.h"
#include "match3/ProgressBar.h"
#include "match3/ProgressStar.h"
#include "match3/TemplateHelpers.h"
#include "match3/TileParticles.h"
#include "scenes/GameSounds.h"
#include "scenes/SoundLayer.h"
#include "ui/AnimatedButton.h"
#include "ui/Animator.h"
#include "ui/LevelScene.h"
#include "ui/UiKit.h"
#include "ui/UpBar.h"

namespace pq {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

// Board tiles are drawn on this layer; their order within it is set by the scene.
constexpr const char* kGameLayer = "Game";
// Effects share the tiles' layer, so this order has to stay above that of the tiles for them to be
// drawn on top.
constexpr int kEffectOrder = 30;

// A sprite of the art folder; without the file, a plain square of `fallback` of the same
// natural size, so that a board without its art still lays out and plays.
std::shared_ptr<engine::Sprite> TileSprite(const std::string& name, Color fallback) {
  if (auto sprite = engine::Engine::current().resources().LoadSprite(name)) return sprite;
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = name;
  sprite->pixelWidth = sprite->pixelHeight = 1;
  // Turns a channel of 0 to 1 into a byte, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1
  // gives 255. Channels must lie within 0 to 1, as nothing clamps them here.
  auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
  sprite->rgba = {byte(fallback.r), byte(fallback.g), byte(fallback.b), byte(fallback.a)};
  return sprite;
}

// A sprite name with the colour that replaces it when the file is absent. The name is a bare
// pointer and the registered builders keep copies of this struct, so it must point to text that
// lives as long as they do, such as a literal.
struct TileArt {
  const char* sprite;
  Color fallback;
};

// Block1 ... Block6 in colour order.
const TileArt kBlockArt[6] = {{"Blocks/Red", {0.9f, 0.3f, 0.15f, 1}},    {"Blocks/Yellow", {0.95f, 0.8f, 0.2f, 1}},
                              {"Blocks/Green", {0.1f, 0.65f, 0.5f, 1}},  {"Blocks/Blue", {0.1f, 0.45f, 0.8f, 1}},
                              {"Blocks/Purple", {0.7f, 0.35f, 0.6f, 1}}, {"Blocks/Orange", {0.95f, 0.55f, 0.1f, 1}}};
const TileArt kBallArt{"Blockers/Ball", {0.95f, 0.95f, 0.95f, 1}};
const TileArt kStoneArt{"Blockers/Stone", {0.5f, 0.5f, 0.52f, 1}};
const TileArt kCollectableArt{"Blockers/Collectable", {0.85f, 0.65f, 0.2f, 1}};
// The alpha of 0.55 keeps the tile under the ice visible when the plain square stands in for the
// picture.
const TileArt kIceArt{"Blockers/Ice", {0.75f, 0.9f, 1, 0.55f}};
const TileArt kCellArt{"Board/CellLight", {1, 1, 1, 1}};
// Indexed by the value of BoosterType, so the order must follow the enum. The names are also the
// last part of the template paths, which SetUpBoardView spells out again for its pools.
const char* const kBoosterNames[4] = {"HorizontalBomb", "VerticalBomb", "Dynamite", "ColorBomb"};

// The animations behind the triggers the board sends to its tiles.
void AddTileAnimator(GameObject* go) {
  auto* animator = go->AddComponent<Animator>();
  // The object's address makes the id differ from tile to tile, so that resetting one tile does
  // not stop the pulse of another.
  auto pulseId = [](GameObject& g) { return "SuggestedMatch#" + std::to_string(reinterpret_cast<uintptr_t>(&g)); };
  animator->states["NoMatches"] = [](GameObject& g) {
    // Swings to 12, across to -12 and back to 0 in 0.05 + 0.1 + 0.05 = 0.2 seconds. The middle
    // step covers twice the angle and so gets twice the time, which keeps the speed even.
    auto shake = engine::MakeSequence(&g);
    shake->Append(engine::TweenRotate(&g, {0, 0, 12}, 0.05f));
    shake->Append(engine::TweenRotate(&g, {0, 0, -12}, 0.1f));
    shake->Append(engine::TweenRotate(&g, {0, 0, 0}, 0.05f));
  };
  animator->states["SuggestedMatch"] = [pulseId](GameObject& g) {
    // With -1 loops the pulse has no end of its own; the "Reset" state stops it through the id.
    engine::TweenScale(&g, 1.12f, 0.4f).SetLoops(-1, engine::LoopType::Yoyo).SetId(pulseId(g));
  };
  animator->states["Reset"] = [pulseId](GameObject& g) {
    // Killing the pulse can leave the tile at a scale between 1 and 1.12, so the scale is put back
    // by hand. The kill comes first, or the tween could change the scale again.
    engine::Engine::current().tweens().KillById(pulseId(g));
    g.transform.localScale = engine::Vec3::one();
  };
  animator->states["Falling"] = [](GameObject& g) {
    // The tile lands wider and flatter, then takes its normal shape again, 0.14 seconds in all.
    auto land = engine::MakeSequence(&g);
    land->Append(engine::TweenScale(&g, engine::Vec3{1.08f, 0.9f, 1}, 0.06f));
    land->Append(engine::TweenScale(&g, 1.0f, 0.08f));
  };
}

// A tile object: its sprite, a collider for the tap test, and the tag "Block" when a direct
// tap acts on it (colour blocks and boosters).
GameObject* MakeTileObject(GameObject* parent, const std::string& name, const TileArt& art, bool tappable) {
  GameObject* go = GameObject::Create(name, parent);
  // The tag is the only thing that `tappable` changes: other tiles still get the collider and the
  // animations.
  if (tappable) go->tag = "Block";
  auto* sprite = go->AddComponent<engine::SpriteRenderer>();
  sprite->sprite = TileSprite(art.sprite, art.fallback);
  sprite->sortingLayerName = kGameLayer;
  go->AddComponent<engine::BoxCollider2D>();
  AddTileAnimator(go);
  return go;
}

GameObject* MakeBlock(GameObject* parent, BlockType type, const TileArt& art, bool tappable) {
  GameObject* go = MakeTileObject(parent, std::string(EnumName(type)), art, tappable);
  auto* block = go->AddComponent<Block>();
  block->type = type;
  // New blocks pop in.
  auto handle = go->handle();
  // The listener is stored in a component of the very object it changes, so it holds a handle and
  // does nothing once the object is gone.
  block->onSpawn.AddListener([handle] {
    if (GameObject* g = handle.get()) {
      // The start scale is set outright, so the pop looks the same each time onSpawn fires,
      // whatever scale the block had before.
      g->transform.localScale = {0.85f, 0.85f, 1};
      engine::TweenScale(g, 1.0f, 0.12f);
    }
  });
  return go;
}

// A hole: an invisible tile of a block's size, so the layout keeps its spacing.
GameObject* MakeHole(GameObject* parent) {
  // Made without MakeTileObject, so it has no collider, no "Block" tag and no animations; what
  // works on tiles in general must allow for that.
  GameObject* go = GameObject::Create("Empty", parent);
  auto* sprite = go->AddComponent<engine::SpriteRenderer>();
  // The fallback colour has zero alpha, so the hole stays unseen without its art too.
  sprite->sprite = TileSprite("Board/Hole", {0, 0, 0, 0});
  sprite->sortingLayerName = kGameLayer;
  go->AddComponent<Block>()->type = BlockType::Empty;
  return go;
}

GameObject* MakeBooster(GameObject* parent, BoosterType type) {
  // The type doubles as the index into both booster tables, so it must be between 0 and 3.
  int k = static_cast<int>(type);
  GameObject* go = MakeTileObject(parent, kBoosterNames[k], {kBoosterSprites[k], {0.25f, 0.2f, 0.2f, 1}}, true);
  Booster* booster = nullptr;
  // The two line bombs share one component and differ only in direction. Any type that is neither
  // of them nor Dynamite ends up as a ColorBomb.
  if (type == BoosterType::HorizontalBomb || type == BoosterType::VerticalBomb) {
    auto* bomb = go->AddComponent<Bomb>();
    bomb->direction = type == BoosterType::VerticalBomb ? Direction::Vertical : Direction::Horizontal;
    booster = bomb;
  } else if (type == BoosterType::Dynamite) {
    booster = go->AddComponent<Dynamite>();
  } else {
    booster = go->AddComponent<ColorBomb>();
  }
  // Set through the base pointer, after the branches have chosen the component, so one line serves
  // all the kinds.
  booster->type = type;
  return go;
}

GameObject* MakeIce(GameObject* parent) {
  // The cover is an object of its own with a Blocker instead of a Block. It gets neither a
  // collider nor the "Block" tag, so it offers nothing to a tap test made on those.
  GameObject* go = GameObject::Create("Ice", parent);
  auto* sprite = go->AddComponent<engine::SpriteRenderer>();
  sprite->sprite = TileSprite(kIceArt.sprite, kIceArt.fallback);
  sprite->sortingLayerName = kGameLayer;
  go->AddComponent<Blocker>()->type = BlockerType::Ice;
  return go;
}

// The settings of one effect, copied into the builder registered for it. `duration` also decides
// how long the object lives, see MakeEffect.
struct EffectLook {
  TileArt art;
  float duration, startScale, endScale;
  Vec2 stretch;
  Color tint;
};

GameObject* MakeEffect(GameObject* parent, const std::string& name, const EffectLook& look) {
  GameObject* go = GameObject::Create(name, parent);
  auto* sprite = go->AddComponent<engine::SpriteRenderer>();
  sprite->sprite = TileSprite(look.art.sprite, look.art.fallback);
  sprite->sortingLayerName = kGameLayer;
  sprite->sortingOrder = kEffectOrder;
  auto* particles = go->AddComponent<TileParticles>();
  particles->duration = look.duration;
  particles->startScale = look.startScale;
  particles->endScale = look.endScale;
  particles->stretch = look.stretch;
  particles->color = look.tint;
  // The object outlasts its effect by 0.05 seconds, so the end is not cut off: an effect of 0.35
  // seconds is retired after 0.4.
  go->AddComponent<AutoKillPooled>()->time = look.duration + 0.05f;
  return go;
}

// The floating "+N" of a clear, placed on the canvas by the scene.
GameObject* MakeScoreText(GameObject* parent) {
  GameObject* go = engine::ui::CreateUiObject("ScoreText", parent);
  auto* rect = engine::ui::RectOf(go);
  // Anchored to the centre of its parent, so the position given to it later counts from there.
  rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  rect->sizeDelta = {360, 110};
  auto* text = go->AddComponent<engine::ui::Text>();
  text->fontSize = 72;
  text->bold = true;
  text->color = uikit::kLabel;
  // The text floats over the screen while play goes on and must not catch the taps meant for what
  // lies beneath.
  text->raycastTarget = false;
  go->AddComponent<AutoKillPooled>()->time = 1.05f;
  return go;
}
// A star of the progress bar, hanging from the bar's left end like the bar itself.
engine::Handle<ProgressStar> AddProgressStar(const std::string& name, GameObject* parent) {
  // Placed at offset zero from the left end, so a star's place along the bar can be given as a
  // distance from that end.
  auto* image = uikit::AddImage(name, parent, "Icons/StarEmpty", {0, 0.5f}, {0, 0}, {58, 58});
  image->raycastTarget = false;
  auto* star = image->gameObject()->AddComponent<ProgressStar>();
  engine::Resources& res = engine::Engine::current().resources();
  star->image = engine::MakeHandle(image);
  // Both pictures are loaded here, so the star has them at hand when it changes state.
  star->onSprite = res.LoadSprite("Icons/Star");
  star->offSprite = res.LoadSprite("Icons/StarEmpty");
  return engine::MakeHandle(star);
}

// The level's progress under the top labels: the score bar with its stars, the goal row
// with the score goal beside it, and the settings button.
void BuildProgressUi(GameObject* hud, GameObject* top, GameScene* scene, GameUi* ui) {
  // Under the level label, between the limit and the score.
  GameObject* barGroup = uikit::Group("ProgressBar", top, {0.5f, 0.5f}, {-10, -45}, {290, 36});
  auto* bar = barGroup->AddComponent<ProgressBar>();
  auto* back = uikit::AddImage("ProgressBarBack", barGroup, "UI/ProgressTrack", {0, 0.5f}, {0, 0}, {290, 34});
  back->type = engine::ui::Image::Type::Sliced;
  // Lets the picture stretch to the full 290 by 34 instead of keeping its own proportions.
  back->preserveAspect = false;
  back->raycastTarget = false;
  // Puts the left edge of the track on the anchor at the group's left end. With a centred pivot,
  // half the width, 145 units, would stick out to the left. The fill below needs the same pivot to
  // lie exactly over the track.
  engine::ui::RectOf(back->gameObject())->pivot = {0, 0.5f};
  auto* fill = uikit::AddImage("ProgressBarImage", barGroup, "UI/ProgressFill", {0, 0.5f}, {0, 0}, {290, 34});
  fill->preserveAspect = false;
  // A filled image shows a share of its picture without changing size: an amount of 0.5 uncovers
  // 145 of the 290 units. It starts at 0, an empty bar.
  fill->type = engine::ui::Image::Type::Filled;
  fill->fillMethod = engine::ui::Image::FillMethod::Horizontal;
  fill->SetFillAmount(0);
  fill->raycastTarget = false;
  engine::ui::RectOf(fill->gameObject())->pivot = {0, 0.5f};
  bar->progressBarImage = engine::MakeHandle(fill);
  bar->star1Image = AddProgressStar("Star1", barGroup);
  bar->star2Image = AddProgressStar("Star2", barGroup);
  bar->star3Image = AddProgressStar("Star3", barGroup);
  ui->progressBar = engine::MakeHandle(bar);

  // Hangs from the top edge: a centre at -370 with a height of 200 covers -270 to -470. The top
  // panel ends at -260, so 10 units stay free between them. Moving either panel means moving the
  // other.
  engine::ui::Image* panel = uikit::AddImage("GoalPanel", hud, "UI/PopupFrame", {0.5f, 1}, {-70, -370}, {880, 200});
  panel->type = engine::ui::Image::Type::Sliced;
  panel->raycastTarget = false;
  GameObject* p = panel->gameObject();
  GameObject* goals = uikit::Group("GoalHeadline", p, {0, 0.5f}, {280, 0}, {520, 170});
  ui->goalHeadline = goals->handle();
  auto* goalUi = goals->AddComponent<GoalUi>();
  // Smaller than in the popups and a little raised, so each count stays inside the frame.
  GameObject* row = AddGoalGroup(goals, {0.5f, 0.5f}, {0, 10}, {620, 160});
  // At 0.8 the row of 620 by 160 takes up 496 by 128, which fits into the 520 by 170 of its group.
  row->transform.localScale = {0.8f, 0.8f, 1};
  goalUi->group = row->handle();
  ui->goalUi = engine::MakeHandle(goalUi);
  GameObject* scoreGoal = uikit::Group("ScoreGoalHeadline", p, {1, 0.5f}, {-170, 0}, {300, 160});
  ui->scoreGoalHeadline = scoreGoal->handle();
  auto* scoreTitle = uikit::AddText("ScoreGoalText", scoreGoal, "", 34, {0.5f, 0.5f}, {0, 32}, {300, 56});
  scoreTitle->raycastTarget = false;
  ui->scoreGoalText = engine::MakeHandle(scoreTitle);
  auto* scoreAmount =
      uikit::AddText("ScoreGoalAmountText", scoreGoal, "", 52, {0.5f, 0.5f}, {0, -28}, {300, 70}, uikit::kTitle);
  scoreAmount->bold = true;
  scoreAmount->raycastTarget = false;
  ui->scoreGoalAmountText = engine::MakeHandle(scoreAmount);

  // Animated: the settings popup takes frames to load, so a double tap would open two.
  AnimatedButton* settings = uikit::AddAnimatedButton("SettingsBtn", hud, "UI/ButtonBlue", {1, 1}, {-75, -370},
                                                      {120, 120}, On(scene, &GameScene::OnSettingsButtonPressed));
  uikit::AddImage("Icon", settings->gameObject(), "Icons/Settings", {0.5f, 0.5f}, {0, 2}, {80, 80})->raycastTarget =
      false;
  // The boosters' help, where the boosters are met; the level host opens it.
  AnimatedButton* hint = uikit::AddAnimatedButton("HintBtn", hud, "UI/ButtonBlue", {1, 1}, {-75, -500}, {120, 120}, [] {
    // The host is looked up at each tap and not when the button is built; without one the tap does
    // nothing.
    if (LevelScene* host = LevelScene::Ins.get()) host->OnHintButton();
  });
  uikit::AddImage("Icon", hint->gameObject(), "Icons/Help", {0.5f, 0.5f}, {0, 2}, {80, 80})->raycastTarget = false;
}

// ---- the scene ----

engine::Handle<ObjectPool> AddPool(GameObject* parent, const std::string& templatePath, int32_t initialSize) {
  // Names the pool after the last part of the path: "Match3/Tiles/Ball" gives "BallPool". For a
  // path without a slash, rfind returns npos, and npos + 1 wraps round to 0, so the whole path is
  // used.
  GameObject* go = GameObject::Create(templatePath.substr(templatePath.rfind('/') + 1) + "Pool", parent);
  auto* pool = go->AddComponent<ObjectPool>();
  pool->initialSize = initialSize;
  // The pool gets a function instead of a finished object. The path is copied into it and the
  // template is looked up on each call, so it must be registered by the time the pool first needs
  // an object.
  pool->prefab = [templatePath](GameObject* under) {
    return engine::Engine::current().resources().Instantiate(templatePath, under);
  };
  return engine::MakeHandle(pool);
}

void BuildBoosterButtons(GameObject* parent, GameScene* scene) {
  // Entry k handles the button for booster type k, so this order must follow BoosterType, as
  // kBoosterSprites does.
  void (GameScene::*presses[4])() = {&GameScene::OnBooster1ButtonPressed, &GameScene::OnBooster2ButtonPressed,
                                     &GameScene::OnBooster3ButtonPressed, &GameScene::OnBooster4ButtonPressed};
  for (int k = 0; k < 4; ++k) {
    // The centres fall at -375, -125, 125 and 375, symmetric about the middle of the bar. With
    // buttons 170 wide, 80 units stay free between neighbours.
    engine::ui::Button* b =
        uikit::AddButton(std::string("BuyBooster") + std::to_string(k + 1) + "Button", parent, kBoosterSprites[k],
                         {0.5f, 0.5f}, {-375.0f + 250.0f * k, 0}, {170, 170}, On(scene, presses[k]));
    auto* button = b->gameObject()->AddComponent<BuyBoosterButton>();
    button->boosterType = static_cast<BoosterType>(k);
    // Gives 10001 to 10004 in the order of BoosterType; a change to the enum's order would pair
    // the boosters with other ids.
    button->propID = 10001 + k;
    // The count and the "+" sit on the button's lower right corner, over the icon's edge.
    engine::ui::Image* badge =
        uikit::AddImage("AmountGroup", b->gameObject(), "UI/CountBadge", {1, 0}, {-14, 16}, {92, 56});
    badge->raycastTarget = false;
    GameObject* amount = badge->gameObject();
    auto* count = uikit::AddText("AmountText", amount, "0", 38, {0.5f, 0.5f}, {0, 2}, {80, 50}, uikit::kLabel);
    count->bold = true;
    count->raycastTarget = false;
    engine::ui::Image* plus =
        uikit::AddImage("MoreGroup", b->gameObject(), "UI/BadgeGreen", {1, 0}, {-18, 20}, {64, 64});
    plus->raycastTarget = false;
    GameObject* more = plus->gameObject();
    uikit::AddText("Plus", more, "+", 50, {0.5f, 0.5f}, {0, 3}, {60, 60}, uikit::kLabel)->raycastTarget = false;
    // Only the "+" shows at first. The button holds handles to both groups, as an inactive group
    // still has to be reached to be shown.
    amount->SetActive(false);
    button->amountGroup = amount->handle();
    button->moreGroup = more->handle();
    button->amountText = engine::MakeHandle(count);
    scene->boosterBar.buttons[k] = engine::MakeHandle(button);
  }
}

}  // namespace

// Fills in the view's spacing, cell look, anchor and pools. `scoreTexts` is the interface layer
// for floating scores and may be null; the caller must then set the score canvas and its pool
// itself.
void SetUpBoardView(GameObject* sceneObject, GameObject* scoreTexts, BoardView& view) {
  view.blockFallSpeed = 0.3f;
  view.horizontalSpacing = 0.06f;
  view.verticalSpacing = 0.06f;
  view.backgroundSprite = TileSprite(kCellArt.sprite, kCellArt.fallback);
  view.backgroundColor = {0.85f, 0.92f, 1, 0.6f};
  GameObject* anchor = GameObject::Create("LevelLocation", sceneObject);
  anchor->transform.localPosition = {0, -0.4f, 0};
  view.levelLocation = anchor->handle();

  GameObject* poolsObject = GameObject::Create("GamePools", sceneObject);
  auto* pools = poolsObject->AddComponent<GamePools>();
  // GamePools has a separate field for each colour. These arrays of pointers let the loop fill the
  // fields by BlockType value, with index 0 for the first colour; an entry out of order would give
  // one colour the tiles of another.
  engine::Handle<ObjectPool>* blockPools[6] = {&pools->block1Pool, &pools->block2Pool, &pools->block3Pool,
                                               &pools->block4Pool, &pools->block5Pool, &pools->block6Pool};
  engine::Handle<ObjectPool>* particlePools[6] = {&pools->block1ParticlesPool, &pools->block2ParticlesPool,
                                                  &pools->block3ParticlesPool, &pools->block4ParticlesPool,
                                                  &pools->block5ParticlesPool, &pools->block6ParticlesPool};
  for (int k = 0; k < 6; ++k) {
    // Forms the same paths as RegisterMatch3, from the same enum names. The pools of each colour
    // start with 20 tiles and 8 effects, which makes 120 coloured tiles for the six.
    std::string name = EnumName(static_cast<BlockType>(k)).data();
    *blockPools[k] = AddPool(poolsObject, "Match3/Tiles/" + name, 20);
    *particlePools[k] = AddPool(poolsObject, "Match3/Effects/" + name, 8);
  }
  // The other tiles, the boosters and their effects share no common index, so each is set by name.
  // They start smaller than the colour tiles, with 2 to 8 objects.
  pools->emptyTilePool = AddPool(poolsObject, "Match3/Tiles/Empty", 4);
  pools->ballPool = AddPool(poolsObject, "Match3/Tiles/Ball", 4);
  pools->stonePool = AddPool(poolsObject, "Match3/Tiles/Stone", 4);
  pools->collectablePool = AddPool(poolsObject, "Match3/Tiles/Collectable", 4);
  pools->horizontalBombPool = AddPool(poolsObject, "Match3/Boosters/HorizontalBomb", 2);
  pools->verticalBombPool = AddPool(poolsObject, "Match3/Boosters/VerticalBomb", 2);
  pools->dynamitePool = AddPool(poolsObject, "Match3/Boosters/Dynamite", 2);
  pools->colorBombPool = AddPool(poolsObject, "Match3/Boosters/ColorBomb", 2);
  pools->icePool = AddPool(poolsObject, "Match3/Blockers/Ice", 8);
  pools->ballParticlesPool = AddPool(poolsObject, "Match3/Effects/Ball", 2);
  pools->stoneParticlesPool = AddPool(poolsObject, "Match3/Effects/Stone", 2);
  pools->collectableParticlesPool = AddPool(poolsObject, "Match3/Effects/Collectable", 2);
  pools->boosterSpawnParticlesPool = AddPool(poolsObject, "Match3/Effects/BoosterSpawn", 2);
  pools->horizontalBombParticlesPool = AddPool(poolsObject, "Match3/Effects/HorizontalBomb", 3);
  pools->verticalBombParticlesPool = AddPool(poolsObject, "Match3/Effects/VerticalBomb", 3);
  pools->dynamiteParticlesPool = AddPool(poolsObject, "Match3/Effects/Dynamite", 2);
  pools->colorBombParticlesPool = AddPool(poolsObject, "Match3/Effects/ColorBomb", 2);
  pools->iceParticlesPool = AddPool(poolsObject, "Match3/Effects/Ice", 4);
  view.gamePools = engine::MakeHandle(pools);
  // Score texts are interface objects, so their pool hangs under the interface layer and not
  // beside the tile pools in the world.
  if (scoreTexts) {
    view.scoreCanvas = scoreTexts->handle();
    view.scoreTextPool = AddPool(scoreTexts, "Match3/ScoreText", 6);
  }
}

namespace {

void BuildGameScene() {
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->AddComponent<engine::Camera>()->backgroundColor = {0.16f, 0.33f, 0.56f, 1};
  GameObject* backdrop = GameObject::Create("Backdrop");
  auto* backdropSprite = backdrop->AddComponent<engine::SpriteRenderer>();
  backdropSprite->sprite = engine::Engine::current().resources().LoadSprite("Backgrounds/Level");
  // Far below the orders of the board, so that the backdrop stays behind it.
  backdropSprite->sortingOrder = -100;
  backdrop->AddComponent<CameraBackdrop>();

  uikit::SceneCanvas sc = uikit::BuildSceneCanvas("");
  sc.background->SetActive(false);  // the world backdrop shows instead: a canvas would cover the board

  // Created within this scene because LevelPopups::Host accepts a host only from the level's own
  // engine scene.
  GameObject::Create("LevelScene")->AddComponent<LevelScene>();
  // A level opened first (a test, a shortcut) still has its sound; otherwise the kept one is used.
  BuildSoundLayer();

  GameObject* sceneObject = GameObject::Create("GameScene");
  auto* scene = sceneObject->AddComponent<GameScene>();
  scene->canvas = sc.canvas->handle();
  scene->gameSounds = GameSounds::Load(std::vector<std::string>{"CubePressError", "CubePress", "Ball", "Stone",
                                                                "IceBreak", "Collectable", "Bomb", "ColorBomb",
                                                                "Dynamite", "BoosterAward", "ReachedGoal"});
  // The layer for the score texts does not exist yet, so null is passed and the two score fields
  // are set further down, once it does.
  SetUpBoardView(sceneObject, nullptr, scene->view);

  // The screen: level, limit and score along the top, the four boosters along the bottom.
  auto* ui = sceneObject->AddComponent<GameUi>();
  scene->gameUi = engine::MakeHandle(ui);
  // The first layer put into the safe area here. Children added later are drawn over earlier ones,
  // so the order of the layers below decides what covers what.
  GameObject* hud = uikit::Fill(engine::ui::CreateUiObject("Hud", sc.safe));
  engine::ui::Image* top = uikit::AddImage("TopPanel", hud, "UI/PopupFrame", {0.5f, 1}, {0, -140}, {1020, 240});
  top->type = engine::ui::Image::Type::Sliced;
  top->raycastTarget = false;
  GameObject* t = top->gameObject();
  // Three columns share the 1020 units of the panel: the limit takes 30 to 350, the level 360 to
  // 660 and the score 670 to 990. A wider label would run into its neighbour.
  auto* levelLabel = uikit::AddText("LevelText", t, "", 46, {0.5f, 0.5f}, {0, 25}, {300, 80});
  levelLabel->bold = true;
  scene->levelText = engine::MakeHandle(levelLabel);
  ui->limitTitleText = engine::MakeHandle(uikit::AddText("LimitTitle", t, "", 40, {0, 0.5f}, {190, 40}, {320, 60}));
  auto* limit = uikit::AddText("LimitText", t, "", 72, {0, 0.5f}, {190, -36}, {320, 90});
  limit->bold = true;
  ui->limitText = engine::MakeHandle(limit);
  scene->scoreText = engine::MakeHandle(uikit::AddText("ScoreLabel", t, "", 40, {1, 0.5f}, {-190, 40}, {320, 60}));
  auto* score = uikit::AddText("ScoreText", t, "0", 72, {1, 0.5f}, {-190, -36}, {320, 90});
  score->bold = true;
  ui->scoreText = engine::MakeHandle(score);
  for (engine::ui::Text* label : {levelLabel, limit, score}) label->raycastTarget = false;

  BuildProgressUi(hud, t, scene, ui);

  // Hangs from the bottom edge: a centre at 150 with a height of 240 covers 30 to 270 above it.
  engine::ui::Image* bar = uikit::AddImage("BoosterBar", hud, "UI/PopupFrame", {0.5f, 0}, {0, 150}, {1020, 240});
  bar->type = engine::ui::Image::Type::Sliced;
  BuildBoosterButtons(bar->gameObject(), scene);

  // Floating score texts, drawn above the screen's labels and below the popups.
  GameObject* scoreTexts = uikit::Fill(engine::ui::CreateUiObject("ScoreTexts", sc.safe));
  scene->view.scoreCanvas = scoreTexts->handle();
  scene->view.scoreTextPool = AddPool(scoreTexts, "Match3/ScoreText", 6);

  // The overlay while a purchased booster waits to be placed: a light dim that takes the
  // interface's taps (the board's taps are tested apart from the interface).
  GameObject* overlay = uikit::Fill(engine::ui::CreateUiObject("IngameBooster", sc.safe), -200, -200, -200, -200);
  // The group's alpha multiplies that of the panel inside: a panel faded to 1 dims the screen by
  // 0.45, and one at 0.5 by 0.225.
  overlay->AddComponent<engine::ui::CanvasGroup>()->alpha = 0.45f;
  // Fills the overlay, whose margins of -200 carry it 200 units past the safe area on each side,
  // so the strips outside that area are dimmed as well.
  GameObject* panelObject = uikit::Fill(engine::ui::CreateUiObject("IngameBoosterPanel", overlay));
  auto* panel = panelObject->AddComponent<engine::ui::Image>();
  // The overlay is active from the start, but with zero alpha and no raycast target it neither
  // shows nor takes taps. Both have to change through the booster bar's handle while a booster
  // waits.
  panel->color = {0.02f, 0.02f, 0.08f, 0};
  panel->raycastTarget = false;
  scene->boosterBar.ingameBoosterPanel = engine::MakeHandle(panel);
  // The chosen booster's name, between the goal panel and the board.
  auto* boosterText =
      uikit::AddText("IngameBoosterText", sc.safe, "", 60, {0.5f, 1}, {0, -508}, {900, 90}, uikit::kLabel);
  // A child of the safe area and not of the overlay, so the group's alpha of 0.45 does not weaken
  // it. It needs its own alpha of 0 to stay hidden.
  boosterText->bold = true;
  boosterText->raycastTarget = false;
  boosterText->SetAlpha(0);
  scene->boosterBar.ingameBoosterText = engine::MakeHandle(boosterText);

  // The level keeps its own top bar, hidden during play (shown while a shop is open).
  GameObject* upBar = BuildUpBar(sc.safe);
  upBar->SetActive(false);
  scene->upBar = upBar->handle();
}

}  // namespace

// Has to run before the match-3 scene is loaded, since the pools and the popups find their
// templates by the paths given here.
void RegisterMatch3(engine::Resources& resources, engine::SceneManager& scenes) {
  for (int k = 0; k < 6; ++k) {
    // The loop value selects the enum entry, its name and its art together, so kBlockArt must keep
    // the enum's order. The builders copy what they need from the loop, as they run long after it
    // has ended.
    auto type = static_cast<BlockType>(k);
    std::string name = EnumName(type).data();
    resources.RegisterTemplate("Match3/Tiles/" + name,
                               [type, k](GameObject* parent) { return MakeBlock(parent, type, kBlockArt[k], true); });
    resources.RegisterTemplate("Match3/Effects/" + name, [name, k](GameObject* parent) {
      // Uses the block's own art, so the fragments match its colour. With a duration of 0.3
      // seconds the object lives for 0.35.
      return MakeEffect(parent, name + "Fragments", {kBlockArt[k], 0.3f, 1.0f, 1.7f, {1, 1}, {1, 1, 1, 0.7f}});
    });
  }
  resources.RegisterTemplate("Match3/Tiles/Empty", MakeHole);
  // Ball, stone and collectable pass false and so go without the "Block" tag: a direct tap does
  // not act on them.
  resources.RegisterTemplate("Match3/Tiles/Ball",
                             [](GameObject* p) { return MakeBlock(p, BlockType::Ball, kBallArt, false); });
  resources.RegisterTemplate("Match3/Tiles/Stone",
                             [](GameObject* p) { return MakeBlock(p, BlockType::Stone, kStoneArt, false); });
  resources.RegisterTemplate("Match3/Tiles/Collectable", [](GameObject* p) {
    return MakeBlock(p, BlockType::Collectable, kCollectableArt, false);
  });
  for (int k = 0; k < 4; ++k) {
    auto type = static_cast<BoosterType>(k);
    resources.RegisterTemplate(std::string("Match3/Boosters/") + kBoosterNames[k],
                               [type](GameObject* p) { return MakeBooster(p, type); });
  }
  resources.RegisterTemplate("Match3/Blockers/Ice", MakeIce);

  // The board's cell picture, or a white square without it, serves the effects that have no art of
  // their own; the tint in each entry gives it its colour.
  const TileArt flash{kCellArt.sprite, {1, 1, 1, 1}};
  struct Effect {
    const char* name;
    EffectLook look;
  };
  // Each name must be the end of an effect path used by SetUpBoardView. The stretch makes beams
  // out of the square flash: 14 by 0.5 lies flat for the horizontal bomb, and 0.5 by 16 stands
  // upright for the vertical one.
  const Effect effects[] = {
      {"Ball", {kBallArt, 0.35f, 0.9f, 1.6f, {1, 1}, {1, 1, 1, 0.9f}}},
      {"Stone", {kStoneArt, 0.35f, 0.9f, 1.6f, {1, 1}, {1, 1, 1, 0.9f}}},
      {"Collectable", {kCollectableArt, 0.5f, 1.0f, 2.0f, {1, 1}, {1, 1, 1, 1}}},
      {"BoosterSpawn", {flash, 0.35f, 0.4f, 1.8f, {1, 1}, {1, 0.95f, 0.55f, 0.8f}}},
      {"HorizontalBomb", {flash, 0.35f, 0.9f, 1.0f, {14, 0.5f}, {1, 0.9f, 0.5f, 0.85f}}},
      {"VerticalBomb", {flash, 0.35f, 0.9f, 1.0f, {0.5f, 16}, {1, 0.9f, 0.5f, 0.85f}}},
      {"Dynamite", {flash, 0.4f, 1.0f, 3.6f, {1, 1}, {1, 0.6f, 0.2f, 0.85f}}},
      {"ColorBomb", {flash, 0.5f, 1.0f, 7.0f, {1, 1}, {0.9f, 0.8f, 1, 0.8f}}},
      {"Ice", {kIceArt, 0.35f, 1.0f, 1.7f, {1, 1}, {1, 1, 1, 0.9f}}},
  };
  for (const Effect& e : effects) {
    // Name and look are copied out of the entry because the array ends with this function, while
    // the registered builder lives on.
    std::string name = e.name;
    EffectLook look = e.look;
    resources.RegisterTemplate("Match3/Effects/" + name,
                               [name, look](GameObject* p) { return MakeEffect(p, name + "Effect", look); });
  }
  resources.RegisterTemplate("Match3/ScoreText", MakeScoreText);
  RegisterLevelPopups(resources);
  // Stores the builder under the scene's name; the screen itself is built when that scene is
  // loaded.
  scenes.Register(kMatch3SceneName, BuildGameScene);
}

}  // namespace pq

// Drawing frames at 1080 × 1920 with SDL's software renderer.
// BM_RenderFrame draws a built match-3 frame (a background, a 9 × 9 board of cells and blocks,
// ice, spinning boosters and sparkles, and a UI with a top bar, counters, a goals panel, a
// score bar, buttons and texts in English and Chinese) with the frame renderer (draw list,
// layout, caches, every SDL call); BM_PlainQuads replays the very same SDL calls (same
// textures, rectangles, angles and tints, recorded from one frame) in a bare loop. Their ratio
// is what the renderer costs on top of SDL's own pixel work.
// BM_GameLevel draws the game's own match-3 scene (real templates, a 9 × 9 level of the game,
// the player tapping a cell every few frames); BM_GameWinPopup and BM_GameLosePopup the same
// scene under the win and the lose popup. Each iteration steps the engine one frame (not timed)
// and draws it. The popup frames are compared with the level frame.
// Run from a release build.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopAdService.h"
#include "core/GameRoot.h"
#include "engine/AutomationDriver.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SpriteRenderer.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/FrameRenderer.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "home/HomeScene.h"
#include "match3/GameScene.h"
#include "match3/LosePopup.h"
#include "match3/Match3Registry.h"
#include "match3/Match3Services.h"
#include "match3/ResultPopupTemplates.h"
#include "match3/WinPopup.h"
#include "scenes/HomePopupTemplates.h"
#include "tests/unit/FakeMatch3Services.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"
#include "ui/UiTemplates.h"

using namespace engine;

namespace {

constexpr int kWidth = 1080, kHeight = 1920;

// A sprite of the game's art, or a plain rounded shape when the art is not there.
std::shared_ptr<Sprite> Art(const std::string& path, float w, float h, float border = 0) {
  auto s = Engine::current().resources().LoadSprite(path);
  if (!s) {
    s = std::make_shared<Sprite>();
    s->name = path;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                      std::to_string(h) + "\"><rect width=\"100%\" height=\"100%\" rx=\"12\" fill=\"#4a90d9\"/></svg>";
    s->encoded.assign(svg.begin(), svg.end());
  }
  s->width = w;
  s->height = h;
  for (float& b : s->border) b = border;
  return s;
}

GameObject* Ui(const std::string& name, GameObject* parent, Rect r) {
  GameObject* g = ui::CreateUiObject(name, parent);
  auto* rt = ui::RectOf(g);
  rt->SetAnchors({0, 0}, {0, 0});
  rt->pivot = {0, 0};
  rt->anchoredPosition = {r.x, r.y};
  rt->sizeDelta = {r.width, r.height};
  return g;
}

ui::Image* Picture(GameObject* parent, Rect r, std::shared_ptr<Sprite> sprite,
                   ui::Image::Type type = ui::Image::Type::Simple) {
  auto* img = Ui(sprite ? sprite->name : "Plain", parent, r)->AddComponent<ui::Image>();
  img->sprite = std::move(sprite);
  img->type = type;
  return img;
}

ui::Text* Label(GameObject* parent, Rect r, const std::string& text, int size, Color c = Color::white()) {
  auto* t = Ui("Text", parent, r)->AddComponent<ui::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = c;
  t->bold = true;
  return t;
}

SpriteRenderer* WorldSprite(std::shared_ptr<Sprite> sprite, Vec3 at, int order, Color c = Color::white()) {
  GameObject* g = GameObject::Create(sprite->name);
  g->transform.localPosition = at;
  auto* sr = g->AddComponent<SpriteRenderer>();
  sr->sprite = std::move(sprite);
  sr->sortingOrder = order;
  sr->color = c;
  return sr;
}

struct Scene {
  std::vector<GameObject*> spinning;
  int graphics = 0;
};

Scene BuildMatch3() {
  Scene scene;
  GameObject* cam = GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>()->orthographicSize = 9.6f;

  WorldSprite(Art("Backgrounds/Level", 1080, 1920), {0, 0, 0}, -100);
  const char* blocks[] = {"Blocks/Red",  "Blocks/Yellow", "Blocks/Green",
                          "Blocks/Blue", "Blocks/Purple", "Blocks/Orange"};
  auto light = Art("Board/CellLight", 100, 100), dark = Art("Board/CellDark", 100, 100);
  std::vector<std::shared_ptr<Sprite>> blockArt;
  for (const char* b : blocks) blockArt.push_back(Art(b, 100, 100));
  auto ice = Art("Blockers/Ice", 100, 100);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      Vec3 at{x - 4.0f, y - 5.0f, 0};
      WorldSprite((x + y) % 2 ? dark : light, at, 0, {0.75f, 0.85f, 1, 1});
      WorldSprite(blockArt[static_cast<size_t>((x * 7 + y * 3) % 6)], at, 10);
      if ((x + 2 * y) % 11 == 0) WorldSprite(ice, at, 15, {1, 1, 1, 0.85f});
    }
  const char* boosters[] = {"Boosters/HorizontalBomb", "Boosters/VerticalBomb", "Boosters/Dynamite",
                            "Boosters/ColorBomb"};
  for (int i = 0; i < 4; ++i)
    scene.spinning.push_back(WorldSprite(Art(boosters[i], 100, 100), {i * 2 - 3.0f, 2.0f, 0}, 20)->gameObject());
  auto star = Art("Icons/Star", 100, 100);
  for (int i = 0; i < 8; ++i) {
    SpriteRenderer* s = WorldSprite(star, {i - 3.5f, -1.5f + (i % 3), 0}, 30, {1, 1, 1, 0.7f});
    s->gameObject()->transform.localScale = {0.5f, 0.5f, 1};
    scene.spinning.push_back(s->gameObject());
  }

  GameObject* canvas = ui::CreateCanvas("Canvas");
  Picture(canvas, {0, 1740, 1080, 180}, Art("UI/TopBar", 1080, 180));
  const char* icons[] = {"Icons/Life", "Icons/Coin", "Icons/Diamond"};
  const char* counts[] = {"5", "1,250", "36"};
  for (int i = 0; i < 3; ++i) {
    float x = 40 + i * 345.0f;
    Picture(canvas, {x + 30, 1790, 300, 80}, Art("UI/CounterSlot", 300, 80));
    Picture(canvas, {x, 1785, 90, 90}, Art(icons[i], 90, 90));
    Label(canvas, {x + 100, 1790, 220, 80}, counts[i], 48);
  }
  Label(canvas, {0, 1640, 1080, 90}, "Level 12", 64, {1, 0.95f, 0.6f, 1});
  ui::Image* goals =
      Picture(canvas, {240, 1420, 600, 210}, Art("UI/PopupFrame", 400, 400, 48), ui::Image::Type::Sliced);
  (void)goals;
  for (int i = 0; i < 3; ++i) {
    Picture(canvas, {300 + i * 180.0f, 1500, 90, 90}, blockArt[static_cast<size_t>(i)]);
    Label(canvas, {300 + i * 180.0f, 1440, 120, 60}, "× 12", 40, Color::black());
  }
  Label(canvas, {60, 1330, 500, 70}, "Moves 23  步数", 48);
  Picture(canvas, {560, 1340, 460, 50}, nullptr)->color = {0.1f, 0.1f, 0.2f, 0.6f};
  ui::Image* score = Picture(canvas, {565, 1345, 450, 40}, nullptr, ui::Image::Type::Filled);
  score->color = {1, 0.8f, 0.2f, 1};
  score->SetFillAmount(0.62f);
  for (int i = 0; i < 3; ++i) Picture(canvas, {700 + i * 110.0f, 1330, 70, 70}, star);
  const char* buttons[] = {"UI/ButtonGreen", "UI/ButtonBlue", "UI/ButtonOrange", "UI/ButtonGrey"};
  const char* captions[] = {"Hint", "道具", "Shop", "設定"};
  for (int i = 0; i < 4; ++i) {
    Picture(canvas, {40 + i * 255.0f, 60, 240, 110}, Art(buttons[i], 320, 128, 48), ui::Image::Type::Sliced);
    Label(canvas, {40 + i * 255.0f, 60, 240, 110}, captions[i], 44);
  }
  Picture(canvas, {960, 1640, 90, 90}, Art("Icons/SoundOn", 100, 100));
  return scene;
}

struct Fixture {
  std::unique_ptr<sdl::SdlSystem> sdl;
  std::unique_ptr<sdl::FontLibrary> fonts;
  std::unique_ptr<Engine> engine;
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<sdl::FrameRenderer> frame;
  Scene scene;
  std::vector<sdl::FrameRenderer::Quad> quads;

  Fixture() {
    Log::SetConsoleEnabled(false);
    sdl = std::make_unique<sdl::SdlSystem>();
    fonts = std::make_unique<sdl::FontLibrary>();
    EngineOptions options;
    options.seed = 1;
    engine = std::make_unique<Engine>(options);
    target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(target);
    frame = std::make_unique<sdl::FrameRenderer>(renderer, *fonts);
    scene = BuildMatch3();
    engine->Step(1.0 / 60);
    // Settle the caches (every raster made, every text laid out), then record one frame.
    for (int i = 0; i < 4; ++i) Draw(i);
    frame->record = &quads;
    Draw(4);
    frame->record = nullptr;
  }
  ~Fixture() {
    frame.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    engine.reset();
    fonts.reset();
    sdl.reset();
  }
  void Draw(int tick) {
    // The effects turn a little every frame.
    for (size_t i = 0; i < scene.spinning.size(); ++i)
      scene.spinning[i]->transform.localEulerAngles.z = static_cast<float>((tick * 3 + i * 40) % 360);
    frame->Draw(kWidth, kHeight);
    SDL_RenderFlush(renderer);
  }
};

// The game's match-3 scene on a 9 × 9 level of its own, drawn at 1080 × 1920: the services
// are the tests' stand-in that answers at once; assets are the game's.
struct GameFixture {
  static constexpr int32_t kLevel = 107;  // a 9 × 9 board with a move limit

  std::unique_ptr<sdl::SdlSystem> sdl;
  std::unique_ptr<sdl::FontLibrary> fonts;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<pqtest::FakeMatch3Services> services;
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<sdl::FrameRenderer> frame;
  pq::Popup* popup = nullptr;
  int tick = 0;
  std::filesystem::path assets;

  GameFixture() {
    Log::SetConsoleEnabled(false);
    sdl = std::make_unique<sdl::SdlSystem>();
    fonts = std::make_unique<sdl::FontLibrary>();
    EngineOptions options;
    options.seed = 7;
    engine = std::make_unique<Engine>(options);
    pq::EventCenter::GetInstance().Clear();
    engine->resources().SetAssetsDir(MakeAssets());
    pq::RegisterUiTemplates(engine->resources());
    pq::RegisterMatch3(engine->resources(), engine->scenes());
    pq::RegisterResultPopupTemplates(engine->resources());
    pq::RegisterHomePopupTemplates(engine->resources());
    services = std::make_shared<pqtest::FakeMatch3Services>();
    services->user->passLevel = kLevel;
    pq::Match3Services::Install(services);
    pqtest::MakeIdleRoot(services->user);
    target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(target);
    frame = std::make_unique<sdl::FrameRenderer>(renderer, *fonts);
    engine->scenes().LoadScene(pq::kMatch3SceneName);
    // Until play starts (the goals popup has come and gone), drawing as the game does.
    for (int i = 0; i < 400; ++i) {
      Step();
      pq::GameScene* scene = pq::GameScene::ins.get();
      if (i > 3 && scene && scene->gameStarted) break;
    }
    if (!pq::GameScene::ins || !pq::GameScene::ins->gameStarted) {
      std::fprintf(stderr, "the match-3 scene did not start\n");
      std::exit(1);
    }
  }
  ~GameFixture() {
    std::filesystem::remove_all(assets);
    frame.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    pq::Match3Services::Install(nullptr);
    pq::GameRoot::Instance = nullptr;
    pq::EventCenter::GetInstance().Clear();
    engine.reset();
    fonts.reset();
    sdl.reset();
  }
  // The game's assets, but for the level: its move limit and goals are raised so that play
  // goes on however long the measurement takes.
  std::filesystem::path MakeAssets() {
    namespace fs = std::filesystem;
    fs::path real = PQ_ASSETS_DIR;
    assets = fs::temp_directory_path() / ("pq-bench-render-" + std::to_string(::getpid()));
    fs::create_directories(assets / "Levels");
    for (const fs::directory_entry& e : fs::directory_iterator(real))
      if (e.path().filename() != "Levels") fs::create_symlink(e.path(), assets / e.path().filename());
    std::string name = std::to_string(kLevel) + ".json";
    std::ifstream in(real / "Levels" / name);
    nlohmann::json level = nlohmann::json::parse(in);
    level["limit"] = 1000000;
    for (auto& goal : level["goals"]) goal["amount"] = 9999;
    std::ofstream(assets / "Levels" / name) << level.dump();
    return assets;
  }
  void Step() {
    engine->Step(1.0 / 60);
    frame->Draw(kWidth, kHeight);
    SDL_RenderFlush(renderer);
  }
  // A tap every fourth frame, on the cells in a scattered order: groups burst and blocks
  // fall most of the time, as when a player plays fast.
  void MaybeTap() {
    if (tick++ % 4) return;
    int cell = (tick / 4 * 37) % 81;
    if (auto p = pq::GameScene::CellCanvasPoint(cell % 9, cell / 9))
      engine::AutomationDriver::TapAt(*engine, p->x, p->y);
  }
  template <class P>
  void Open(const std::string& path) {
    auto* host = GameObject::Find("LevelScene")->GetComponent<pq::LevelScene>();
    host->OpenPopup<P>(path, [this](P* p) { popup = p; });
    for (int i = 0; i < 90; ++i) Step();  // loaded and its opening animation played
    if (!popup) {
      std::fprintf(stderr, "the popup %s did not open\n", path.c_str());
      std::exit(1);
    }
  }
  void Close() {
    if (!popup) return;
    popup->Close();
    popup = nullptr;
    for (int i = 0; i < 60; ++i) Step();  // its closing animation played
  }
};

// The home scene as a player first sees it, with the advertising facade of the game: its
// networks started from the shipped configuration, every advert taken from a source inside the
// program (a house creative of the game's own art, after 50 ms), so no server is needed.
struct HomeFixture {
  std::unique_ptr<sdl::SdlSystem> sdl;
  std::unique_ptr<sdl::FontLibrary> fonts;
  std::unique_ptr<Engine> engine;
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<sdl::FrameRenderer> frame;
  bool withAdverts = false;

  explicit HomeFixture(bool adverts) : withAdverts(adverts) {
    Log::SetConsoleEnabled(false);
    sdl = std::make_unique<sdl::SdlSystem>();
    fonts = std::make_unique<sdl::FontLibrary>();
    EngineOptions options;
    options.seed = 7;
    engine = std::make_unique<Engine>(options);
    pq::EventCenter::GetInstance().Clear();
    engine->resources().SetAssetsDir(PQ_ASSETS_DIR);
    pq::RegisterUiTemplates(engine->resources());
    pq::RegisterHomeScene(engine->scenes());
    pq::RegisterHomePopupTemplates(engine->resources());
    auto user = std::make_shared<pq::UserManager>();
    user->passLevel = 4;
    pqtest::MakeIdleRoot(user)->isOpenAds = true;
    pq::CDTime::GetInstance()->luckyCD = 0;
    pq::CDTime::GetInstance()->chestCD = 0;
    if (adverts) {
      pq::DesktopAdService::SetSource(
          {[this](pq::AdFormat format, pq::AdsPlatform, auto done) { done(HouseAdvert(format)); }, {}});
      pq::AdBehaviours::Apply({{"*", {{"*", {{"loadSeconds", 0.05}, {"seconds", 1000}}}}}});
    }
    pq::KoraAdsManager::startsNetworks = adverts;
    GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
    target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(target);
    frame = std::make_unique<sdl::FrameRenderer>(renderer, *fonts);
    // The networks start (0.2 s), the workers load, then the home scene comes and asks for its
    // banner, as after the boot screen.
    for (int i = 0; i < 60; ++i) Step();
    engine->scenes().LoadScene("HomeScene");
    for (int i = 0; i < 120; ++i) Step();
    if (!pq::HomeScene::Instance) {
      std::fprintf(stderr, "the home scene did not come up\n");
      std::exit(1);
    }
  }
  ~HomeFixture() {
    frame.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    pq::DesktopAdService::Reset();
    pq::AdBehaviours::Reset();
    pq::KoraAdsManager::startsNetworks = true;
    pq::GameRoot::Instance = nullptr;
    pq::EventCenter::GetInstance().Clear();
    engine.reset();
    pq::KoraAdsManager::Instance = {};
    fonts.reset();
    sdl.reset();
  }
  pq::DesktopAdLoad HouseAdvert(pq::AdFormat format) {
    auto ad = std::make_shared<pq::DesktopAd>();
    ad->creative.format = format;
    ad->creative.title = "Pebble Quest: new levels every week";
    ad->creative.picture = engine->resources().LoadSprite(
        format == pq::AdFormat::Banner ? "server/web/ads/banner-pebbles" : "server/web/ads/wheel-bonus");
    ad->creative.seconds = 1000;
    ad->creative.closableAfter = 5;
    return {pq::HouseAdOutcome::Loaded, ad, ""};
  }
  // Every worker asks for a fresh advert, as after the freeze or a close.
  void ReloadAll() {
    pq::KoraAdsManager* ads = pq::KoraAdsManager::Instance.get();
    if (!ads) return;
    for (auto& w : ads->bannerManager.workers)
      if (w != ads->showingBannerWorker) w->Pacing();
    for (auto& w : ads->interstitialManager.workers) w->Pacing();
    for (auto& w : ads->rewardManager.workers) w->Pacing();
  }
  int Workers() const {
    pq::KoraAdsManager* ads = pq::KoraAdsManager::Instance.get();
    return ads ? static_cast<int>(ads->bannerManager.workers.size() + ads->interstitialManager.workers.size() +
                                  ads->rewardManager.workers.size())
               : 0;
  }
  void Step() {
    engine->Step(1.0 / 60);
    frame->Draw(kWidth, kHeight);
    SDL_RenderFlush(renderer);
  }
};

// One fixture lives at a time: each has an engine of its own.
std::unique_ptr<Fixture> g_built;
std::unique_ptr<GameFixture> g_game;
std::unique_ptr<HomeFixture> g_home;

Fixture& Shared() {
  g_game.reset();
  g_home.reset();
  if (!g_built) g_built = std::make_unique<Fixture>();
  return *g_built;
}

GameFixture& Game() {
  g_built.reset();
  g_home.reset();
  if (!g_game) g_game = std::make_unique<GameFixture>();
  return *g_game;
}

HomeFixture& Home(bool adverts) {
  g_built.reset();
  g_game.reset();
  if (!g_home || g_home->withAdverts != adverts) {
    g_home.reset();
    g_home = std::make_unique<HomeFixture>(adverts);
  }
  return *g_home;
}

std::map<std::string, double> g_meanNs;

void BM_RenderFrame(benchmark::State& state) {
  Fixture& f = Shared();
  int tick = 0;
  for (auto _ : state) f.Draw(tick++);
  state.counters["quads"] = f.frame->stats().quads;
  state.counters["texts"] = f.frame->stats().texts;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainQuads(benchmark::State& state) {
  Fixture& f = Shared();
  SDL_Renderer* r = f.renderer;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const auto& q : f.quads) {
      SDL_SetTextureColorMod(q.texture, q.r, q.g, q.b);
      SDL_SetTextureAlphaMod(q.texture, q.a);
      SDL_Rect src{q.sx, q.sy, q.sw, q.sh};
      SDL_FRect dst{q.x, q.y, q.width, q.height};
      if (q.angle != 0 || q.flip)
        SDL_RenderCopyExF(r, q.texture, q.cropped ? &src : nullptr, &dst, q.angle, nullptr,
                          static_cast<SDL_RendererFlip>(q.flip));
      else
        SDL_RenderCopyF(r, q.texture, q.cropped ? &src : nullptr, &dst);
    }
    SDL_RenderFlush(r);
  }
  state.counters["quads"] = static_cast<double>(f.quads.size());
}
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One frame of the game: the engine steps (not timed), then the frame is drawn.
void DrawGameFrames(benchmark::State& state, GameFixture& g, bool tapping) {
  int64_t still = 0;  // frames drawn wholly from the cached picture
  for (auto _ : state) {
    state.PauseTiming();
    if (tapping) g.MaybeTap();
    g.engine->Step(1.0 / 60);
    state.ResumeTiming();
    g.frame->Draw(kWidth, kHeight);
    SDL_RenderFlush(g.renderer);
    if (g.frame->stats().drawn == 0) ++still;
  }
  state.counters["still"] = static_cast<double>(still) / std::max<int64_t>(1, state.iterations());
  state.counters["quads"] = g.frame->stats().quads;
  state.counters["hidden"] = g.frame->stats().hidden;
  state.counters["cached"] = g.frame->stats().fromCache;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GameLevel(benchmark::State& state) {
  GameFixture& g = Game();
  g.Close();
  g.frame->drawLess = state.range(0) != 0;
  DrawGameFrames(state, g, true);
}
BENCHMARK(BM_GameLevel)->ArgName("drawLess")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GameWinPopup(benchmark::State& state) {
  GameFixture& g = Game();
  g.Close();
  g.frame->drawLess = state.range(0) != 0;
  g.Open<pq::WinPopup>("Popups/WinPopup");
  DrawGameFrames(state, g, false);
}
BENCHMARK(BM_GameWinPopup)->ArgName("drawLess")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GameLosePopup(benchmark::State& state) {
  GameFixture& g = Game();
  g.Close();
  g.frame->drawLess = state.range(0) != 0;
  g.Open<pq::LosePopup>("Popups/LosePopup");
  DrawGameFrames(state, g, false);
}
BENCHMARK(BM_GameLosePopup)->ArgName("drawLess")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The home scene without adverts; with the networks' workers loading all the time (each of
// them asks for a fresh advert every half second) and the banner up; and under a rewarded
// advert on the full-screen advert layer.
void DrawHomeFrames(benchmark::State& state, HomeFixture& h, bool reloading) {
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (reloading && frames % 30 == 0) h.ReloadAll();
    h.engine->Step(1.0 / 60);
    state.ResumeTiming();
    h.frame->Draw(kWidth, kHeight);
    SDL_RenderFlush(h.renderer);
    ++frames;
  }
  state.counters["workers"] = h.Workers();
  state.counters["quads"] = h.frame->stats().quads;
}

void BM_HomePlain(benchmark::State& state) {
  HomeFixture& h = Home(false);
  DrawHomeFrames(state, h, false);
}
BENCHMARK(BM_HomePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HomeAdvertsLoading(benchmark::State& state) {
  HomeFixture& h = Home(true);
  if (!pq::KoraAdsManager::Instance->showingBannerWorker) state.SkipWithError("no banner on the home scene");
  DrawHomeFrames(state, h, true);
}
BENCHMARK(BM_HomeAdvertsLoading)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HomeFullScreenAdvert(benchmark::State& state) {
  HomeFixture& h = Home(true);
  if (!pq::AdScreen::Current()) {
    pq::KoraAdsManager::ShowRewardAd();
    for (int i = 0; i < 30; ++i) h.Step();
  }
  if (!pq::AdScreen::Current()) state.SkipWithError("no advert came up");
  DrawHomeFrames(state, h, false);
}
BENCHMARK(BM_HomeFullScreenAdvert)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's mean time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        g_meanNs[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime() * 1e6;  // ms -> ns
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_meanNs.count("BM_RenderFrame") && g_meanNs.count("BM_PlainQuads") && g_meanNs["BM_PlainQuads"] > 0)
    std::printf("frame renderer / plain SDL quads: %.2fx (target at most 1.5x)\n",
                g_meanNs["BM_RenderFrame"] / g_meanNs["BM_PlainQuads"]);
  auto mean = [](const std::string& name) {
    auto it = g_meanNs.find(name);
    return it == g_meanNs.end() ? 0.0 : it->second;
  };
  for (const char* layers : {"drawLess:0", "drawLess:1"}) {
    double level = mean(std::string("BM_GameLevel/") + layers);
    if (level <= 0) continue;
    std::printf("%s (%s): level %.1f ms, %.0f frames per second (target at least 60)\n", layers,
                std::string(layers).back() == '1' ? "drawing less" : "drawing everything", level / 1e6, 1e9 / level);
    for (const char* popup : {"BM_GameWinPopup", "BM_GameLosePopup"})
      if (double under = mean(popup + std::string("/") + layers); under > 0)
        std::printf("  %s / BM_GameLevel: %.2fx (target at most 1.3x)\n", popup, under / level);
  }
  for (const char* bm : {"BM_GameLevel", "BM_GameWinPopup", "BM_GameLosePopup"}) {
    double before = mean(std::string(bm) + "/drawLess:0"), after = mean(std::string(bm) + "/drawLess:1");
    if (before > 0 && after > 0) std::printf("%s: drawLess:0 / drawLess:1 = %.2fx faster\n", bm, before / after);
  }
  if (double plain = mean("BM_HomePlain"); plain > 0)
    for (const char* bm : {"BM_HomeAdvertsLoading", "BM_HomeFullScreenAdvert"})
      if (double with = mean(bm); with > 0) std::printf("%s / BM_HomePlain: %.2fx\n", bm, with / plain);
  g_game.reset();
  g_built.reset();
  g_home.reset();
  benchmark::Shutdown();
  return 0;
}

/*
 * Runs one full-screen advert from its appearance to its close. Show builds the canvas, stops game
 * time and sound and starts Countdown, which measures how long the advert has run, pays a rewarded
 * one and reveals the close button of an interstitial. Close and a following Show both end in
 * Finish, which calls Resume, destroys the object and reports onClosed. OnDestroy calls Resume
 * itself when the object goes without Finish. The finished_ flag ties these paths together, so
 * that time and sound are given back once.
 */
#include "ads/desktop/AdScreen.h"

#include <cmath>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"

namespace pq {

namespace {

constexpr int kAdCanvasOrder = 1000;  // above every scene's canvases and the scene fade
constexpr int32_t kAdLabel = 1242;    // "Ad"
constexpr int32_t kRewardIn = 1243;   // "Reward in "
constexpr int32_t kCloseIn = 1244;    // "Close in "
constexpr int32_t kRewarded = 1245;   // "Reward earned"

engine::Handle<AdScreen>& Up() {
  static engine::Handle<AdScreen> up;
  return up;
}

std::string Lang(int32_t id) { return LangManager::GetInstance().UpdateLang(id); }

// Both anchors are the same point, so the size is taken as it stands instead of growing with the
// parent, and the position is an offset from that point.
engine::GameObject* Place(engine::GameObject* go, engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size) {
  engine::ui::RectTransform* rect = engine::ui::RectOf(go);
  rect->SetAnchors(anchor, anchor);
  rect->anchoredPosition = pos;
  rect->sizeDelta = size;
  return go;
}

engine::ui::Text* Label(const std::string& name, engine::GameObject* parent, const std::string& text, int size,
                        engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 box) {
  engine::GameObject* go = Place(engine::ui::CreateUiObject(name, parent), anchor, pos, box);
  auto* t = go->AddComponent<engine::ui::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = engine::Color::white();
  t->raycastTarget = false;
  return t;
}

}  // namespace

AdScreen* AdScreen::Current() { return Up().get(); }

AdScreen* AdScreen::Show(const AdCreative& creative, Callbacks callbacks) {
  // The earlier advert must finish before anything else here: it puts the game's time scale back,
  // so the new screen saves the game's own rate below and not the 0 of a stopped game.
  if (AdScreen* earlier = Current()) earlier->Finish(false);
  engine::GameObject* canvas = engine::ui::CreateCanvas("AdCanvas", kAdCanvasOrder);
  canvas->DontDestroyOnLoad();
  auto* screen = canvas->AddComponent<AdScreen>();
  screen->creative_ = creative;
  screen->callbacks_ = std::move(callbacks);
  screen->Build();
  Up() = engine::MakeHandle(screen);
  engine::Engine& engine = engine::Engine::current();
  screen->timeScaleBefore_ = engine.timeScale();
  engine.SetTimeScale(0);
  engine::Audio::backend().SetPaused(true);
  screen->StartRoutine(screen->Countdown());
  // Called last, when the screen is registered and time has stopped, so a listener can already use
  // Current.
  if (screen->callbacks_.onShown) screen->callbacks_.onShown();
  return screen;
}

void AdScreen::Build() {
  engine::GameObject* root = gameObject();
  // The backdrop takes every tap meant for the game beneath.
  engine::GameObject* back = engine::ui::CreateUiObject("Backdrop", root);
  engine::ui::RectOf(back)->Stretch();
  back->AddComponent<engine::ui::Image>()->color = {0.05f, 0.06f, 0.1f, 1};

  engine::GameObject* creative =
      Place(engine::ui::CreateUiObject("Creative", root), {0.5f, 0.5f}, {0, 110}, {1000, 1300});
  auto* picture = creative->AddComponent<engine::ui::Image>();
  picture->sprite = creative_.picture;
  picture->preserveAspect = true;
  if (!creative_.picture) picture->color = {0.16f, 0.3f, 0.62f, 1};
  // The buttons hold a handle instead of the bare pointer, so a click that arrives after the
  // screen has gone does nothing.
  auto self = engine::MakeHandle(this);
  creative->AddComponent<engine::ui::Button>()->onClick.AddListener([self] {
    if (AdScreen* s = self.get()) s->Click();
  });
  // Pictures carry no words (the renderer draws no text in them): the title is written here,
  // on the panel or beneath the picture.
  if (!creative_.picture)
    Label("Title", creative, creative_.title, 72, {0.5f, 0.5f}, {0, 0}, {900, 400})->bold = true;
  else
    Label("Title", root, creative_.title, 60, {0.5f, 0}, {0, 300}, {1000, 90})->bold = true;

  // "Ad · Network" in the corner, as every network marks its adverts.
  engine::GameObject* tag = Place(engine::ui::CreateUiObject("AdTag", root), {0, 1}, {190, -70}, {320, 64});
  tag->AddComponent<engine::ui::Image>()->color = {0, 0, 0, 0.55f};
  Label("AdLabel", tag, Lang(kAdLabel) + " · " + creative_.network, 34, {0.5f, 0.5f}, {0, 0}, {300, 60});

  countdown_ = engine::MakeHandle(Label("Countdown", root, "", 46, {0.5f, 0}, {0, 110}, {900, 80}));

  engine::GameObject* close = Place(engine::ui::CreateUiObject("CloseBtn", root), {1, 1}, {-80, -70}, {100, 100});
  auto* closeImage = close->AddComponent<engine::ui::Image>();
  closeImage->sprite = engine::Engine::current().resources().LoadSprite("UI/ButtonClose");
  if (!closeImage->sprite) closeImage->color = {0.85f, 0.2f, 0.15f, 1};
  close->AddComponent<engine::ui::Button>()->onClick.AddListener([self] {
    if (AdScreen* s = self.get()) s->Close();
  });
  closeButton_ = close->handle();
  // A rewarded advert has its close button from the start; that of an interstitial stays hidden
  // until Countdown finds closable() true.
  close->SetActive(creative_.format == AdFormat::Rewarded);
}

bool AdScreen::closable() const {
  return creative_.format == AdFormat::Rewarded || shownFor_ >= creative_.closableAfter;
}

engine::Routine AdScreen::Countdown() {
  const double step = 0.1;
  while (!finished_) {
    const bool rewarded = creative_.format == AdFormat::Rewarded;
    // Seconds to the reward or to the close button. The text rounds them up: with closableAfter 5
    // and shownFor_ 0.3, left is 4.7 and the label says 5, so it never shows 0 while time remains.
    const double left = (rewarded ? creative_.seconds : creative_.closableAfter) - shownFor_;
    if (rewarded && left <= 0 && !watched_) {
      // Set before the call, so the reward is announced once, and a listener that closes the
      // advert at once already reports it as watched.
      watched_ = true;
      if (callbacks_.onWatched) callbacks_.onWatched();
      if (finished_) co_return;  // the notice closed it
    }
    if (engine::ui::Text* t = countdown_.get()) {
      if (left > 0)
        t->text = Lang(rewarded ? kRewardIn : kCloseIn) + std::to_string(static_cast<int>(std::ceil(left))) + "s";
      else
        t->text = rewarded ? Lang(kRewarded) : "";
    }
    if (engine::GameObject* c = closeButton_.get(); c && closable()) c->SetActive(true);
    // Must be real time: the time scale is 0 while the advert is up, and a wait in game time would
    // not end.
    co_await engine::WaitForSecondsRealtime{step};
    shownFor_ += step;
  }
}

void AdScreen::Close() {
  if (!closable()) return;
  // A rewarded advert of 15 seconds closed after 8 reports false. An interstitial never sets
  // watched_, so its onClosed gets false too.
  Finish(watched_);
}

void AdScreen::Click() {
  if (!finished_ && !creative_.clickThrough.empty() && callbacks_.onClicked)
    callbacks_.onClicked(creative_.clickThrough);
}

void AdScreen::Finish(bool watched) {
  if (finished_) return;
  Resume();
  // Moved to a local because the callbacks belong to the object destroyed next. By the time it
  // runs, Resume has cleared the handle and restored time, so the listener may show another
  // advert; no member is touched after it.
  auto onClosed = std::move(callbacks_.onClosed);
  engine::Destroy(gameObject());
  if (onClosed) onClosed(watched);
}

// Gone without a close (the program ending, a scene test tidying up): time and sound go on
// all the same.
void AdScreen::OnDestroy() {
  // After Finish this must not run again: by then a later advert may be up, and a second Resume
  // would restart time and sound beneath it.
  if (!finished_) Resume();
}

void AdScreen::Resume() {
  finished_ = true;
  // At the end of the program the engine may be gone before this object.
  if (engine::Engine::exists()) {
    engine::Engine& engine = engine::Engine::current();
    // Restored only if still 0; a rate that other code has set in the meantime is kept.
    if (engine.timeScale() == 0) engine.SetTimeScale(timeScaleBefore_);
  }
  engine::Audio::backend().SetPaused(false);
  if (Up().get() == this) Up() = {};
}

}  // namespace pq

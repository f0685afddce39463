// LevelPopups: opens the popups of a level and fills them. On the match-3 scene's own stack:
// the goals before play, the regeneration notice, the booster award notice, the booster shop
// and the in-game settings. On the scene's popup host ("LevelScene", where the server facade
// opens its retry and prompt popups): the loading overlay of the level's end, the win popup,
// the continuation offer and the lose popup. What leads to them (the end of the level, the
// server's answers) is LevelDirector's.
//
// Lifetime: a member of GameScene, which it refers to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "ui/LoadingPopup.h"

namespace pq {

class BuyBoosterButton;
class GameScene;
class SceneBase;

// The loading overlay behind which the level's end waits for the server: `opened` once it is
// on screen. Close() may be called at any time, and more than once.
struct LoadingOverlay {
  engine::Handle<LoadingPopup> popup;
  bool opened = false;
  void Close() const {
    if (LoadingPopup* l = popup.get()) l->Close();
  }
};

// What the win popup shows.
struct WinShown {
  std::array<int32_t, 2> reward{};  // coins and diamonds won, counted up
  int32_t stars = 0;
  int32_t score = 0;
  int32_t levelId = 0;
};

class LevelPopups {
 public:
  explicit LevelPopups(GameScene& scene) : scene_(scene) {}

  // The popup host of the scene ("LevelScene" of the same scene), or the scene itself.
  SceneBase* Host() const;
  // A popup is open on the scene's own stack or on its popup host: the board takes no taps.
  bool AnyOpen() const;

  // ---- on the scene's own stack ----
  // The level's goals; false when the scene has no goals popup (play then starts at once).
  bool ShowGoals();
  void ShowRegeneration();
  void ShowBoosterAward();
  void ShowBuyBoosters(BuyBoosterButton* button);
  // Closes the top popup when one is open (the scene's own first), else opens the settings.
  void ToggleSettings();

  // ---- on the popup host ----
  // Opens the loading overlay and ends once it is on screen (never, if it cannot open).
  engine::Routine OpenLoading(engine::Handle<SceneBase> host, std::shared_ptr<LoadingOverlay> overlay);
  // The win popup; the overlay goes as it appears, and `onShown` runs then.
  void ShowWin(SceneBase& host, const WinShown& shown, std::shared_ptr<LoadingOverlay> overlay,
               std::function<void()> onShown);
  // The continuation offer for the scene's level.
  void ShowOffer(SceneBase& host);
  // The lost level with its level, score and goal row.
  void ShowLose();

 private:
  GameScene& scene_;
};

}  // namespace pq

// HomeScene: the component of the home scene, the hub between levels. When it is created it
// shows the player's level ("UpdateHomeLevel"); when it starts it lights the five red dots
// (account, lucky wheel, shop, chest, tasks), each re-evaluated when its event fires, and all
// of them with the level when the player state is announced (UserManager::kStateChanged). Its
// own popups (settings, account, wheel, shop, chest, tasks, gift) open on its own stack; the
// level offer and the server facade's popups use the "LevelScene" host beside it. Every
// arrival but the first after start-up offers the player's next level at once; the play
// button (a LevelButton) offers it too.
// Instance is the most recently created home scene (dead once its scene is gone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "ui/SceneBase.h"

namespace engine {
class SceneManager;
}

namespace engine::ui {
class Text;
}

namespace pq {

class SpriteSwapper;
class UserManager;

class HomeScene : public SceneBase {
 public:
  static inline engine::Handle<HomeScene> Instance;

  engine::Handle<engine::ui::Text> levelText;
  std::shared_ptr<UserManager> userManager;
  // account, lucky wheel, shop, chest, tasks (filled by the layout)
  std::vector<engine::Handle<engine::GameObject>> redDots;
  // The icons of the sound and music switches, showing whether each is on.
  engine::Handle<SpriteSwapper> soundIcon;
  engine::Handle<SpriteSwapper> musicIcon;

  // The settings popup calls this when it closes over the home scene: the sound and music
  // switches show the settings it saved.
  void UpdateButtons() override { ShowSwitches(); }

  void OnSettingsButtonPressed();
  void OnSoundButtonPressed();
  void OnMusicButtonPressed();
  void OnAccountBtn();
  void OnLuckyBtn();
  void OnShopBtn();
  void OnChestBtn();
  void OnTaskBtn();
  void OnPayPalBtn();

  // Listeners of the events of the same names.
  void UpdateHomeLevel();
  void CheckAccountRedDot();
  void CheckLuckyRedDot();
  void CheckShopRedDot();
  void CheckChestRedDot();
  void CheckTaskRedDot();
  // The level and every dot from the stored state (the task dot without a fetch).
  void OnUserStateChanged();

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  // True when the red dot at `position` no longer exists (its rule then does nothing).
  bool DotGone(int position) const;
  void ShowSwitches();
  void ShowDot(int position, bool shown);
  void Listen(const char* event, void (HomeScene::*method)());
};

// Builds the home scene's objects (the scene builder registered as "HomeScene").
void BuildHomeScene();

// Registers BuildHomeScene as the scene "HomeScene".
void RegisterHomeScene(engine::SceneManager& scenes);

}  // namespace pq

/*
 * Runs the home screen and builds its layout. BuildHomeScene creates the canvas, the level host
 * and the HomeScene component, then gives that component handles to the caption, the red dots and
 * the switch icons. From then on HomeScene is driven by events: named events and user-state
 * changes lead to handlers that read the shared userManager and redraw the caption or a dot, while
 * button taps open popups or toggle sound. Callbacks that can run later hold handles instead of
 * raw pointers, so they do nothing once their object is gone. Listeners added in Awake and Start
 * are taken off in OnDestroy.
 */
#include "home/HomeScene.h"

#include <string>

#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdBanner.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/ui/AnimatedImage.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/LogMgr.h"
#include "match3/LevelButton.h"
#include "match3/LevelEntry.h"
#include "platform/DesktopHelper.h"
#include "scenes/SoundLayer.h"
#include "scenes/SoundManager.h"
#include "scenes/SpriteSwapper.h"
#include "ui/AnimatedButton.h"
#include "ui/HomeRedDots.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"
#include "ui/RedDot.h"
#include "ui/SafeAreaPanel.h"
#include "ui/UiKit.h"
#include "ui/UpBar.h"

namespace pq {

namespace {

constexpr const char* kUpdateHomeLevel = "UpdateHomeLevel";
constexpr int32_t kLevelCaption = 1151;  // "Level "

}  // namespace

// ---------------------------------------------------------------- lifecycle

void HomeScene::Awake() {
  SceneBase::Awake();
  // Set before anything below can run other code, so that whatever the event or OfferNextLevel
  // reaches can already find this scene through Instance.
  Instance = engine::MakeHandle(this);
  GameRoot* root = GameRoot::Instance;
  if (root) userManager = root->userManager;
  Listen(kUpdateHomeLevel, &HomeScene::UpdateHomeLevel);
  // Fires the event just subscribed to, so the first caption goes through the same handler as
  // later updates. UpdateHomeLevel returns quietly if the text or the user manager is not there
  // yet.
  EventCenter::GetInstance().EventTrigger(kUpdateHomeLevel);
  if (!root) return;
  // The flag is kept on GameRoot and not on the scene, so a newly built HomeScene sees what an
  // earlier one left. The first Awake finds true, clears it and stops; the next finds false and
  // goes on to OfferNextLevel.
  if (root->isFirstIn) {
    root->isFirstIn = false;  // the first arrival after start-up offers no level
    return;
  }
  LevelEntry::OfferNextLevel();
}

// The dot handlers are subscribed under the same event names that OnDestroy goes through. A
// listener added here under a name outside HomeRedDots::kEvents needs its own removal there.
void HomeScene::Start() {
  Listen(HomeRedDots::kEvents[HomeRedDots::kAccount], &HomeScene::CheckAccountRedDot);
  Listen(HomeRedDots::kEvents[HomeRedDots::kLucky], &HomeScene::CheckLuckyRedDot);
  Listen(HomeRedDots::kEvents[HomeRedDots::kShop], &HomeScene::CheckShopRedDot);
  Listen(HomeRedDots::kEvents[HomeRedDots::kChest], &HomeScene::CheckChestRedDot);
  Listen(HomeRedDots::kEvents[HomeRedDots::kTask], &HomeScene::CheckTaskRedDot);
  Listen(UserManager::kStateChanged, &HomeScene::OnUserStateChanged);
  // Comes after the subscriptions, because an event fired earlier would not reach these handlers.
  // It gives the dots their first state, and for the task dot it also starts a fetch through
  // CheckTaskRedDot.
  for (const char* event : HomeRedDots::kEvents) EventCenter::GetInstance().EventTrigger(event);
  ShowSwitches();
}

// The icons follow the stored preferences and not a flag of the scene. Only the value 1 counts as
// on; anything else shows the disabled sprite.
void HomeScene::ShowSwitches() {
  if (SpriteSwapper* s = soundIcon.get()) s->SetEnabled(engine::PlayerPrefs::GetInt("sound_enabled") == 1);
  if (SpriteSwapper* s = musicIcon.get()) s->SetEnabled(engine::PlayerPrefs::GetInt("music_enabled") == 1);
}

void HomeScene::OnEnable() {
  // Read again on enabling, so a root that appeared after Awake, or one with another user manager,
  // is picked up. Without a root the earlier pointer stays.
  if (GameRoot* root = GameRoot::Instance) userManager = root->userManager;
  KoraAdsManager::ShowBannerAd();
}

void HomeScene::OnDestroy() {
  KoraAdsManager::HideBannerAd();
  EventCenter& events = EventCenter::GetInstance();
  // Removal needs only the id, so the action is built again from the same object and event name
  // with a null callback. Both must match what Listen passed, or the listener would stay
  // registered.
  events.RemoveEventListener(kUpdateHomeLevel, EventAction::Named(this, kUpdateHomeLevel, nullptr).id);
  for (const char* event : HomeRedDots::kEvents)
    events.RemoveEventListener(event, EventAction::Named(this, event, nullptr).id);
  events.RemoveEventListener(UserManager::kStateChanged,
                             EventAction::Named(this, UserManager::kStateChanged, nullptr).id);
}

// A listener that calls `method` while this scene exists. It is removed when the scene is
// destroyed; the handle guards a listener that outlives it all the same.
void HomeScene::Listen(const char* event, void (HomeScene::*method)()) {
  // The lambda keeps a handle and the method pointer, never `this` itself, and looks the scene up
  // each time the event fires.
  auto self = engine::MakeHandle(this);
  EventCenter::GetInstance().AddEventListener(event, EventAction::Named(this, event, [self, method] {
                                                if (HomeScene* scene = self.get()) (scene->*method)();
                                              }));
}

// ---------------------------------------------------------------- caption and red dots

void HomeScene::UpdateHomeLevel() {
  engine::ui::Text* text = levelText.get();
  if (!text || !userManager) return;
  // The level is copied into the lambda, so the text keeps the number it had at this call, and a
  // changed passLevel shows only after another call. With passLevel 12 and the caption "Level ",
  // the text becomes "Level 12".
  uikit::Localize(text, [level = userManager->passLevel] {
    return LangManager::GetInstance().UpdateLang(kLevelCaption) + std::to_string(level);
  });
}

// The size test must come first, since it keeps the index inside the list. While redDots is still
// empty every valid position counts as gone: position 0 gives 0 >= 0. Negative positions are not
// tested, so callers pass the HomeRedDots constants.
bool HomeScene::DotGone(int position) const {
  return position >= static_cast<int>(redDots.size()) || !redDots[position].alive();
}

void HomeScene::ShowDot(int position, bool shown) {
  // Tested here as well as in the callers, because the task reply calls this later, when the dot
  // may have gone since the first test.
  if (DotGone(position)) return;
  if (engine::GameObject* dot = redDots[position].get()) dot->SetActive(shown);
}

void HomeScene::CheckAccountRedDot() {
  if (!userManager || DotGone(HomeRedDots::kAccount)) return;
  ShowDot(HomeRedDots::kAccount, HomeRedDots::Account(*userManager));
}

void HomeScene::CheckLuckyRedDot() {
  if (!userManager || DotGone(HomeRedDots::kLucky)) return;
  int luckyCD = CDTime::GetInstance()->luckyCD;
  // The popup data is needed for the log line alone. When it is absent the line is left out, and
  // the dot is still decided by the rule.
  if (const auto& data = userManager->luckyPopupData)
    LogMgr::GetInstance().Log("转盘红点 当前次数" + std::to_string(data->currentCount) +
                              ",最大次数:" + std::to_string(data->maxCount) + ",剩余CD:" + std::to_string(luckyCD));
  ShowDot(HomeRedDots::kLucky, HomeRedDots::Lucky(*userManager, luckyCD));
}

void HomeScene::CheckShopRedDot() {
  if (!userManager || DotGone(HomeRedDots::kShop)) return;
  ShowDot(HomeRedDots::kShop, HomeRedDots::Shop(*userManager));
}

void HomeScene::CheckChestRedDot() {
  if (!userManager || DotGone(HomeRedDots::kChest)) return;
  int chestCD = CDTime::GetInstance()->chestCD;
  LogMgr::GetInstance().Log("宝箱红点 计时器剩余cd:" + std::to_string(chestCD) +
                            ", 是否可以开启: " + (userManager->canChest ? "True" : "False"));
  ShowDot(HomeRedDots::kChest, HomeRedDots::Chest(*userManager, chestCD));
}

// One announcement does not say what changed, so the caption and all five dots are worked out
// again from userManager.
void HomeScene::OnUserStateChanged() {
  UpdateHomeLevel();
  CheckAccountRedDot();
  CheckLuckyRedDot();
  CheckShopRedDot();
  CheckChestRedDot();
  // From the task list as stored: CheckTaskRedDot would fetch a new one, whose reply is
  // announced again.
  if (userManager && !DotGone(HomeRedDots::kTask)) ShowDot(HomeRedDots::kTask, HomeRedDots::Task(*userManager));
}

// Unlike the other checks this one finishes later: the dot changes only when the task reply
// arrives. The rule then reads userManager, so the scene and its user manager are both tested
// again inside the callback.
void HomeScene::CheckTaskRedDot() {
  if (!userManager || DotGone(HomeRedDots::kTask)) return;
  GameRoot* root = GameRoot::Instance;
  if (!root) return;
  auto self = engine::MakeHandle(this);
  root->GetTaskInfo(
      [self] {
        HomeScene* scene = self.get();
        if (!scene || !scene->userManager) return;
        scene->ShowDot(HomeRedDots::kTask, HomeRedDots::Task(*scene->userManager));
      },
      nullptr);  // a failed fetch leaves the dot as it is
}

// ---------------------------------------------------------------- buttons

void HomeScene::OnSettingsButtonPressed() { OpenPopup<Popup>("Popups/SettingsPopup"); }

void HomeScene::OnSoundButtonPressed() {
  if (SoundManager* sound = SoundManager::instance.get()) sound->ToggleSound();
  // Must follow the toggle, because ShowSwitches reads the stored preference. Called first, it
  // would draw the state from before the tap.
  ShowSwitches();
}

void HomeScene::OnMusicButtonPressed() {
  if (SoundManager* sound = SoundManager::instance.get()) sound->ToggleMusic();
  ShowSwitches();
}

void HomeScene::OnAccountBtn() { OpenPopup<Popup>("Popups/AccountPopup"); }
void HomeScene::OnLuckyBtn() { OpenPopup<Popup>("Popups/LuckyPopup"); }
void HomeScene::OnShopBtn() { OpenPopup<Popup>("Popups/ShopPopup"); }
void HomeScene::OnChestBtn() { OpenPopup<Popup>("Popups/ChestPopup"); }
void HomeScene::OnTaskBtn() { OpenPopup<Popup>("Popups/TaskPopup"); }

// An account that is not activated gets the PayPal popup and no request is made. Otherwise the
// address is asked for first, and the choice between browser and in-game page waits for the reply.
// The address goes only to the browser; the in-game popup is opened without it.
void HomeScene::OnPayPalBtn() {
  if (!userManager) return;
  if (!userManager->isActivation) {
    OpenPopup<Popup>("Popups/PayPalPopup");
    return;
  }
  GameRoot* root = GameRoot::Instance;
  if (!root) return;
  auto self = engine::MakeHandle(this);
  root->GetWeb([self](const std::string& url) {
    HomeScene* scene = self.get();
    if (!scene || !scene->userManager) return;
    // Without the in-game page the system browser shows it.
    if (scene->userManager->webViewType == 1 || !engine::Engine::current().resources().HasTemplate("Popups/WebPopup"))
      DesktopHelper::Instance().OpenUrl(url);
    else
      scene->OpenPopup<Popup>("Popups/WebPopup");
  });
}

}  // namespace pq

// ---------------------------------------------------------------- layout

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;

// A round feature button with its icon, and its red dot (hidden until its rule holds).
// Animated, as every button of the home scene: a double tap opens one screen.
AnimatedButton* FeatureButton(GameObject* parent, const std::string& name, const std::string& icon, Vec2 anchor,
                              Vec2 pos, std::function<void()> onClick, GameObject** dot = nullptr) {
  AnimatedButton* button = uikit::AddAnimatedButton(name, parent, "UI/ButtonBlue", anchor, pos, {170, 170}, onClick);
  // The icon takes no raycasts, so a tap on it reaches the button beneath. The name "Icon" matters
  // too: BuildHomeScene finds this child by it to attach the sound and music sprites.
  uikit::AddImage("Icon", button->gameObject(), icon, {0.5f, 0.5f}, {0, 4}, {120, 120})->raycastTarget = false;
  // Callers without a dot leave the pointer null and get a plain button. Otherwise the inactive
  // object is handed back, and ShowDot switches it on later.
  if (dot) {
    engine::ui::Image* red = uikit::AddImage("RedDot", button->gameObject(), "UI/RedDot", {1, 1}, {-22, -22}, {48, 48});
    red->raycastTarget = false;
    red->gameObject()->AddComponent<RedDot>();
    red->gameObject()->SetActive(false);
    *dot = red->gameObject();
  }
  return button;
}

// A handler of the home scene, called while the scene exists.
std::function<void()> On(engine::Handle<HomeScene> scene, void (HomeScene::*method)()) {
  // Both values are captured by copy, so the returned function can be stored in a button and
  // outlive this call.
  return [scene, method] {
    if (HomeScene* s = scene.get()) (s->*method)();
  };
}

}  // namespace

void BuildHomeScene() {
  uikit::SceneCanvas sc = uikit::BuildSceneCanvas("Backgrounds/Home");

  BuildSoundLayer();  // kept from the boot scene when the game started there
  GameObject* hostObject = GameObject::Create("LevelScene");
  hostObject->AddComponent<LevelScene>();
  // Created before the buttons, since their click handlers are made from the handle taken below.
  GameObject* sceneObject = GameObject::Create("HomeScene");
  auto* home = sceneObject->AddComponent<HomeScene>();
  home->canvas = sc.canvas->handle();
  auto scene = engine::MakeHandle(home);

  // The content area; the safe-area panel ends it beneath the top bar.
  GameObject* content = uikit::Fill(engine::ui::CreateUiObject("Home", sc.safe));
  if (auto* panel = sc.safe->GetComponent<SafeAreaPanel>())
    panel->rectTransforms.push_back(engine::ui::RectOf(content));

  uikit::AddImage("Logo", content, "Logo/Logo", {0.5f, 1}, {0, -250}, {780, 320})->raycastTarget = false;
  engine::ui::Image* plate =
      uikit::AddImage("LevelPlate", content, "UI/CounterSlot", {0.5f, 0.5f}, {0, 250}, {600, 140});
  plate->preserveAspect = false;
  plate->raycastTarget = false;
  engine::ui::Text* level =
      uikit::AddText("LevelText", content, "", 80, {0.5f, 0.5f}, {0, 250}, {560, 120}, uikit::kLabel);
  level->bold = true;
  home->levelText = engine::MakeHandle(level);
  AnimatedButton* play =
      uikit::AddAnimatedButton("PlayBtn", content, "UI/ButtonGreen", {0.5f, 0.5f}, {0, 40}, {540, 190});
  auto levelButton = engine::MakeHandle(play->gameObject()->AddComponent<LevelButton>());
  play->onClick().AddListener([levelButton] {
    if (LevelButton* b = levelButton.get()) b->OnButtonPressed();
  });
  uikit::AddLangLabel(play, 1121, 84);

  // Filled by HomeRedDots index and not by creation order, so the buttons below can be moved
  // freely. The five constants must be distinct and lie within 0 to 4. In the left column the
  // positions 430, 220 and 10 are 210 apart, which leaves 40 between buttons 170 high.
  GameObject* dots[5] = {};
  FeatureButton(content, "AccountBtn", "Icons/Account", {0, 0.5f}, {120, 430}, On(scene, &HomeScene::OnAccountBtn),
                &dots[HomeRedDots::kAccount]);
  FeatureButton(content, "LuckyBtn", "Wheel/Wheel", {0, 0.5f}, {120, 220}, On(scene, &HomeScene::OnLuckyBtn),
                &dots[HomeRedDots::kLucky]);
  FeatureButton(content, "ShopBtn", "Icons/Shop", {0, 0.5f}, {120, 10}, On(scene, &HomeScene::OnShopBtn),
                &dots[HomeRedDots::kShop]);
  FeatureButton(content, "ChestBtn", "Chest/Closed", {1, 0.5f}, {-120, 430}, On(scene, &HomeScene::OnChestBtn),
                &dots[HomeRedDots::kChest]);
  FeatureButton(content, "TaskBtn", "Icons/Tasks", {1, 0.5f}, {-120, 220}, On(scene, &HomeScene::OnTaskBtn),
                &dots[HomeRedDots::kTask]);
  // The gift button shows the animated picture the server names once it has loaded, and a
  // gift box of our own until then.
  GameObject* gift = uikit::Group("PayPalBtn", content, {1, 0.5f}, {-120, 10}, {170, 170});
  auto* giftImage = gift->AddComponent<engine::ui::AnimatedImage>();
  giftImage->sprite = engine::Engine::current().resources().LoadSprite("Icons/Gift");
  giftImage->preserveAspect = true;
  gift->AddComponent<AnimatedButton>()->onClick().AddListener(On(scene, &HomeScene::OnPayPalBtn));
  // Pushed in index order, so redDots[HomeRedDots::kShop] is the shop button's dot. DotGone and
  // ShowDot rely on this match.
  for (GameObject* dot : dots) home->redDots.push_back(engine::MakeHandle(dot));

  // Settings and the two switches along the bottom, above the advert banner's strip.
  const float bottomRow = AdBanner::kHeight + 140;
  // The left part of this row stands at 120, 310 and 500, steps of 190, so buttons 170 wide have
  // 20 between them. No dot pointer is passed, so these buttons carry none.
  FeatureButton(content, "SettingsBtn", "Icons/Settings", {0, 0}, {120, bottomRow},
                On(scene, &HomeScene::OnSettingsButtonPressed));
  // Puts the swapper on the icon child, so the button's own background stays the same. Only the
  // two sprites are set here; which one is shown is decided by ShowSwitches through the returned
  // handle.
  auto switchIcon = [](AnimatedButton* button, const char* on, const char* off) {
    GameObject* icon = button->gameObject()->FindChild("Icon");
    auto* swapper = icon->AddComponent<SpriteSwapper>();
    engine::Resources& res = engine::Engine::current().resources();
    swapper->enabledSprite = res.LoadSprite(on);
    swapper->disabledSprite = res.LoadSprite(off);
    return engine::MakeHandle(swapper);
  };
  home->soundIcon = switchIcon(FeatureButton(content, "SoundBtn", "Icons/SoundOn", {0, 0}, {310, bottomRow},
                                             On(scene, &HomeScene::OnSoundButtonPressed)),
                               "Icons/SoundOn", "Icons/SoundOff");
  home->musicIcon = switchIcon(FeatureButton(content, "MusicBtn", "Icons/MusicOn", {0, 0}, {500, bottomRow},
                                             On(scene, &HomeScene::OnMusicButtonPressed)),
                               "Icons/MusicOn", "Icons/MusicOff");
  // How to play, in the corner across from the settings; the level host opens it.
  auto host = engine::MakeHandle(hostObject->GetComponent<LevelScene>());
  // Goes to the level host and not to HomeScene, so it needs its own handle test in place of On.
  FeatureButton(content, "TurnBtn", "Icons/HowToPlay", {1, 0}, {-120, bottomRow}, [host] {
    if (LevelScene* h = host.get()) h->OnTurnButton();
  });

  BuildUpBar(sc.safe);
}

void RegisterHomeScene(engine::SceneManager& scenes) { scenes.Register("HomeScene", BuildHomeScene); }

}  // namespace pq

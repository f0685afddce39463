/*
 * Shows who the player is and lets a guest bind a Google account. Awake takes the shared
 * UserManager from GameRoot, fills the texts and calls CheckLoginState, which picks the guest or
 * the bound panel from the manager's status and plays that panel's entrance. A successful sign-in
 * leads from the signin manager through GameRoot::UserLogin back to CheckLoginState. The
 * asynchronous callbacks hold a handle to the popup, because it may be closed before they run.
 */
#include "hub/AccountPopup.h"

#include <nlohmann/json.hpp>

#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/Sequence.h"
#include "engine/Sprite.h"
#include "engine/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/LogMgr.h"
#include "hub/OverlayCall.h"
#include "net/NetManager.h"
#include "platform/DesktopHelper.h"
#include "signin/KoraSigninManager.h"
#include "ui/SceneBase.h"

namespace pq {

namespace {

std::string Lang(int id) { return LangManager::GetInstance().UpdateLang(id); }

constexpr std::int32_t kGoogleAccount = 2;  // accountType of a Google login
constexpr std::int32_t kLoginFailure = 10005;

// One scale tween of an entrance: at `at` seconds into the sequence, `target` starts moving to
// `scale` and takes `duration` seconds.
struct Step {
  float at;
  engine::GameObject* target;
  float scale;
  float duration;
};

// Shrinks the steps' objects to nothing, then plays the steps as one sequence on `owner`.
void Pop(engine::GameObject* owner, std::initializer_list<engine::GameObject*> shrink,
         std::initializer_list<Step> steps) {
  // Both loops skip null objects, so a template without one of the parts still animates the
  // others. Only x and y go to zero; z stays 1.
  for (engine::GameObject* g : shrink)
    if (g) g->transform.localScale = {0, 0, 1};
  auto sequence = engine::MakeSequence(owner);
  for (const Step& s : steps)
    if (s.target) sequence->Insert(s.at, engine::TweenScale(s.target, s.scale, s.duration));
}

// Lets a missing component travel on as a null object, which Pop then skips.
engine::GameObject* ObjectOf(engine::Component* c) { return c ? c->gameObject() : nullptr; }

}  // namespace

// userManager has to be set before UpdateLang and CheckLoginState: the first would otherwise show
// an empty name and the second would return at once, choosing no panel.
void AccountPopup::Awake() {
  Popup::Awake();
  KoraAdsManager::HideBannerAd();
  // Hidden until CheckLoginState finds a bound account; without a player state it stays hidden.
  if (cancellBtn) cancellBtn->SetActive(false);
  if (appleBtn) appleBtn->SetActive(false);
  GameRoot* root = GameRoot::Instance;
  if (root) {
    privacyURL = root->config.privacyUrl;
    userManager = root->userManager;
  }
  UpdateLang();
  CheckLoginState();
}

// Gives back the banner that Awake hid; the two calls must stay paired.
void AccountPopup::OnDestroy() {
  KoraAdsManager::ShowBannerAd();
  Popup::OnDestroy();
}

void AccountPopup::UpdateLang() {
  if (title) title->text = Lang(1001);
  if (cancellText) cancellText->text = Lang(1002);
  if (privacyText) privacyText->text = Lang(1003);
  if (userName) userName->text = Lang(1004) + (userManager ? userManager->userName : "");
}

// Draws the popup from the player's current status: 1 is a bound account, 0 a guest, and another
// value leaves the panels as they are. It can run repeatedly on one open popup, so each branch
// sets both panels and the cancel button rather than relying on what was shown before.
void AccountPopup::CheckLoginState() {
  if (!userManager) return;
  const UserManager& um = *userManager;
  if (um.status == 1) {
    if (loginedUID) loginedUID->text = "UID:" + um.uid;
    if (loginedPanel) loginedPanel->SetActive(true);
    if (unloginPanel) unloginPanel->SetActive(false);
    // Only a bound account can be cancelled: a guest has nothing to give up.
    if (cancellBtn) cancellBtn->SetActive(true);
    if (userName) userName->text = Lang(1004) + um.userName;
    // The picture may not have been downloaded yet; the image then keeps what it shows, and the
    // download callback in OnGoogle replaces it later.
    if (userAvatar && um.avatarSprite) userAvatar->sprite = um.avatarSprite;
    // The home scene listens for this event and re-evaluates its account dot, so a fresh login is
    // reflected there too.
    EventCenter::GetInstance().EventTrigger("CheckAccountRedDot");
    LoginedAnima();
  } else if (um.status == 0) {
    if (unloginUID) unloginUID->text = "UID:" + um.uid;
    if (loginedPanel) loginedPanel->SetActive(false);
    if (unloginPanel) unloginPanel->SetActive(true);
    if (cancellBtn) cancellBtn->SetActive(false);
    if (userName) userName->text = Lang(1004) + um.userName;
    UnLoginAnima();
  }
}

// Each part grows to full size, overshoots to 1.2 and settles at 1. The avatar takes 0 to 0.6 s,
// the name starts at 0.4 s while the avatar is still settling, and the UID follows at 0.7 s and
// ends at 1.15 s.
void AccountPopup::LoginedAnima() {
  engine::GameObject* name = ObjectOf(userName);
  engine::GameObject* uid = ObjectOf(loginedUID);
  Pop(gameObject(), {avatar, name, uid},
      {{0, avatar, 1, 0.2f},
       {0.2f, avatar, 1.2f, 0.2f},
       {0.4f, avatar, 1, 0.2f},
       {0.4f, name, 1, 0.15f},
       {0.55f, name, 1.2f, 0.15f},
       {0.7f, name, 1, 0.15f},
       {0.7f, uid, 1, 0.15f},
       {0.85f, uid, 1.2f, 0.15f},
       {1.0f, uid, 1, 0.15f}});
}

// The same overshoot for the guest panel: the UID runs from 0 to 0.6 s, and the button group
// overlaps it from 0.3 to 0.75 s.
void AccountPopup::UnLoginAnima() {
  engine::GameObject* uid = ObjectOf(unloginUID);
  Pop(gameObject(), {uid, btns},
      {{0, uid, 1, 0.2f},
       {0.2f, uid, 1.2f, 0.2f},
       {0.4f, uid, 1, 0.2f},
       {0.3f, btns, 1, 0.15f},
       {0.45f, btns, 1.2f, 0.15f},
       {0.6f, btns, 1, 0.15f}});
}

// Runs the sign-in under an overlay on the parent scene. Every way out, whether success, failure
// or a popup that has gone, must call `close`, or the overlay would stay up.
void AccountPopup::OnGoogle() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  auto self = engine::MakeHandle(this);
  OverlayCall(*scene, [self](std::function<void()> close) {
    auto failed = [close] {
      close();
      if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(kLoginFailure);
    };
    // Checked again here because this function runs inside OverlayCall, not directly in the tap;
    // the signin manager or the popup may be missing by then.
    KoraSigninManager* signin = KoraSigninManager::Instance.get();
    if (!signin || !self.alive()) return failed();
    signin->SignInGoogle(
        [self, close](const GoogleSignInUser& user) {
          GameRoot* root = GameRoot::Instance;
          AccountPopup* popup = self.get();
          if (!root || !popup) return close();
          RepLoginBodyInfo record;
          // Only what the issuer gave: an absent member stays out of the request.
          record.account = user.userId;
          record.name = user.displayName;
          record.avatar = user.imageUrl;
          record.mail = user.email;
          record.idToken = user.idToken;
          record.accountType = kGoogleAccount;
          NetManager* net = root->netManager.get();
          // The avatar download and the account login run side by side and may finish in either
          // order. The player is held weakly, so a slow download does not keep the UserManager
          // alive.
          if (net && user.imageUrl && !user.imageUrl->empty()) {
            std::weak_ptr<UserManager> player = popup->userManager;
            popup->StartRoutine(net->ReadyLoadIcon(*user.imageUrl, [player, self](std::vector<std::uint8_t> bytes) {
              auto um = player.lock();
              if (!um) return;
              auto sprite = std::make_shared<engine::Sprite>();
              sprite->name = "avatar";
              sprite->encoded = std::move(bytes);
              um->avatarSprite = std::move(sprite);
              // A picture slower than the account login arrives after the account panel was
              // shown with the default one: it takes its place there too.
              AccountPopup* p = self.get();
              if (p && p->userAvatar && um->status == 1) p->userAvatar->sprite = um->avatarSprite;
            }));
          }
          // The identity token is a credential: it never reaches the log.
          LogMgr::GetInstance().Log("谷歌登录成功UserId:" + user.userId.value_or("") + ",DisplayName:" +
                                    user.displayName.value_or("") + ",Email:" + user.email.value_or(""));
          // On success the overlay closes first and the popup, if still open, switches to the
          // bound panel. On failure only the overlay closes, leaving the guest panel ready for
          // another try.
          root->UserLogin(
              std::move(record),
              [self, close] {
                close();
                if (AccountPopup* p = self.get()) p->CheckLoginState();
              },
              close);
        },
        [failed](KoraSigninError) { failed(); });
  });
}

void AccountPopup::OnCancell() {
  if (SceneBase* scene = parentScene.get()) scene->OpenPopup<Popup>("Popups/CancellPopup");
}

void AccountPopup::OnPrivacy() { DesktopHelper::Instance().OpenUrl(privacyURL); }

// -1 stands for no player state, which keeps it apart from a guest's 0.
void AccountPopup::Describe(nlohmann::json& out) const { out["status"] = userManager ? userManager->status : -1; }

}  // namespace pq

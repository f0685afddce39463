// UserManager: the player state, the client's copy of what the server holds for this player.
// Screens read its fields directly; the root object's reply handlers write them. The server
// is authoritative: the client stores what the replies carry and adjusts only a few counters
// between replies. The root object owns one (GameRoot::userManager) for the life of the
// process and makes a fresh one each time it is enabled; it is never saved to the device.
// Screens that show the state listen to kStateChanged (EventCenter) rather than being found
// and told: the root object announces it once for every reply it has applied.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ActivationInfo.h"
#include "core/AllProp.h"
#include "core/AllTask.h"
#include "core/CheckIncreaseSteps.h"
#include "core/CurrencyStoreInfo.h"
#include "core/LuckyIcon.h"
#include "core/LuckyPopupData.h"
#include "core/ReplyReader.h"
#include "engine/Sprite.h"
#include "framework/JsonManager.h"

namespace pq {

class UserManager {
 public:
  // ---- identity and session ----
  std::optional<std::string> token;  // session token ("token" header); null before authentication
  std::string uid = "0";
  std::string userName;
  std::int32_t status = 0;  // 0 device player, 1 account bound, 2 suspended
  std::optional<std::string> avatar;
  std::shared_ptr<engine::Sprite> avatarSprite;

  // ---- balances and progress ----
  std::int32_t goldNum = 0;
  std::int32_t diamondNum = 0;
  std::int32_t passLevel = 0;  // the next level to play
  bool isActivation = false;   // gift card activated
  std::optional<std::string> wid;
  std::optional<std::string> did;
  bool isNoAd = false;  // banners and interstitials suppressed
  std::int32_t reviveNum = 0;
  std::int32_t propPrice = 0;  // diamond price of one prop

  // ---- lives ----
  std::int32_t currentNum = 0;    // lives as sent at authentication
  std::int32_t lessPhysical = 0;  // lives a level costs, as sent at authentication
  std::int32_t life = 0;
  std::int32_t maxLife = 30;               // never sent by the server
  std::int32_t lifeCdTime = 0;             // seconds to the next life
  std::int32_t levelLife = 0;              // level cost as later life records report it
  std::int32_t nextRecoveryCountDown = 0;  // milliseconds to the next life, as sent

  // ---- level results ----
  std::int32_t playNum = 0;  // play counter of the level start, sent back with the finish
  std::int32_t rewardGold = 0;
  std::int32_t rewardDia = 0;
  std::int32_t aSign = 0;  // double-reward ticket; -1 once claimed
  std::int32_t boxOpenNum = 0;

  // ---- feature data (null until fetched) ----
  std::shared_ptr<CurrencyStoreInfo> storeInfo;
  std::shared_ptr<LuckyPopupData> luckyPopupData;
  std::shared_ptr<ActivationInfo> activationInfo;
  std::shared_ptr<AllTask> allTask;
  AllProp allProp;
  std::int32_t num = 0;  // prop advert counter, sent back as "vdoNum" when buying a prop
  LuckyIcon luckyIcon;
  std::vector<LuckyItem> luckyItems;  // wheel items as mapped at start-up
  std::int32_t loadedNum = 0;         // wheel icons mapped so far at start-up
  std::int32_t chestReward = 0;
  std::int32_t webViewType = 1;
  std::optional<std::string> _activationGifUrl;
  std::optional<std::string> webUrl;
  std::shared_ptr<CheckIncreaseSteps> checkIncreaseSteps;

  bool canLucky = true;  // the lucky wheel may be spun (its pause has run out)
  bool canChest = true;  // the chest is out of its cool-down

  const std::optional<std::string>& Token() const { return token; }
  const std::optional<std::string>& activationGifUrl() const { return _activationGifUrl; }
  void SetActivationGifUrl(std::optional<std::string> url) { _activationGifUrl = std::move(url); }

  // The event of a change of the player state (balances, lives, level, the wheel, the chest,
  // the tasks), without an argument; listeners read the state they show afresh.
  static constexpr const char* kStateChanged = "UserStateChanged";
  static void AnnounceChange();

  // Forgets the wheel data and the gift-card conditions.
  void Init();

  // Copies a user record (userInfo). Null or empty: nothing happens. Members are read in a
  // fixed order; a null value leaves its field unchanged; a missing member throws ReplyError
  // with the fields before it already copied. The token is read only when `istoken` is true;
  // the avatar only when the status just copied is 0.
  void UpdateInformation(const std::optional<JsonDict>& userInfo, bool istoken);
  // Copies a life record (physicalStrengthInfo); absent or null members are skipped, a
  // non-numeric one throws ReplyError.
  void UpdateLife(const JsonDict& lifeInfo);

  // Everything above as JSON for the automation driver. The session token itself is left
  // out; "hasToken" says whether one is held.
  Json ToJson() const;
};

}  // namespace pq

// The economy's rules: prices, rewards, recovery times, limits, wheel prizes, tasks, shop goods,
// props, the gift card and the refusal messages. Loaded once from a JSON rules file
// (assets/server/rules.json; every member is described in docs/server-rules.md); a member
// missing from the file keeps its default. Rules are plain values and never change after
// loading, so one copy may be read from several threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pqserver {

// Wheel item types (also the reward popup's icon): coins, diamonds, lives.
enum WheelItemType : int { kWheelGold = 1, kWheelDiamond = 2, kWheelLives = 4 };

struct WheelItem {
  int itemId = 0;  // the slot the wheel stops at; items are listed in slot order from 0
  int type = kWheelGold;
  int number = 0;  // amount won
  int weight = 0;  // relative chance of being drawn
  std::string icon;
};

// Task kinds (taskType) and scopes (taskBigType).
enum TaskType : int {
  kTaskLevelsPassed = 1,  // levels won (today for a daily task, ever for an achievement)
  kTaskLevelReached = 2,  // the highest level passed
  kTaskSpins = 3,         // wheel spins
  kTaskAdverts = 4,       // rewarded adverts watched (wheel, chest, shop, extra steps, double)
};
enum TaskScope : int { kTaskDaily = 1, kTaskAchievement = 2 };

struct TaskRule {
  int taskId = 0;
  int scope = kTaskDaily;  // taskBigType
  int type = kTaskLevelsPassed;
  std::string title;
  int condition = 1;
  int rewardGold = 0;
};

// Shop goods: the list a good is shown in, what it gives and how it is paid.
enum GoodsType : int { kGoodsGold = 1, kGoodsDiamond = 5, kGoodsLives = 6 };
enum GoodsPayment : int { kPayByAdvert = 1, kPayByDiamonds = 2 };

struct GoodsRule {
  std::string goodsId;
  std::string list = "gold";  // "gold", "physical", "diamond" or "ad"
  int goodsType = kGoodsGold;
  int goodsNum = 0;
  int payment = kPayByAdvert;  // goodsUseType
  int dailyLimit = 0;          // adverts per day (advert goods)
  int diamondPrice = 0;        // price (diamond goods)
  std::string icon;            // address template, "{base}" is the public base address
  bool isUnlock = true;
};

struct PropRule {
  int propId = 0;
  int initial = 0;  // count a new player starts with
};

struct ChestReward {
  int gold = 0;
  int weight = 0;
};

// Messages shown to the player when an operation is refused.
struct RefusalMessages {
  std::string suspended = "The account has been suspended.";
  std::string notEnoughLives = "Not enough lives to start this level.";
  std::string notEnoughDiamonds = "Not enough diamonds.";
  std::string unknownPlay = "This level play is not known. Please start the level again.";
  std::string noDoubleReward = "This reward cannot be doubled any more.";
  std::string noLevelInProgress = "No level is being played.";
  std::string stepsAdvertLimit = "No more extra moves by advert for this level.";
  std::string wheelLimit = "You have used all of today's spins. Come back tomorrow!";
  std::string chestCooling = "The chest is not ready yet.";
  std::string chestStale = "The chest has changed. Please open it again.";
  std::string unknownTask = "This task does not exist.";
  std::string taskNotDone = "This task is not completed yet.";
  std::string taskClaimed = "This task reward has already been collected.";
  std::string unknownGoods = "This item is not sold in the shop.";
  std::string goodsLimit = "The limit has been reached today.";
  std::string livesFull = "Your lives are already full.";
  std::string unknownProp = "This booster does not exist.";
  std::string noProp = "You have none of this booster left.";
  std::string propAdvertLimit = "No more boosters by advert today.";
  std::string unknownPayment = "This payment type is not supported.";
  std::string giftDisabled = "The gift card is not available.";
  std::string giftNotMet = "Complete the gift card conditions first.";
  std::string unknownOperation = "This operation is not supported.";
};

struct Rules {
  // Public address of the server, put in place of "{base}" in icon and page addresses.
  std::string publicBaseUrl = "http://127.0.0.1:8080";
  int dailyResetHourUtc = 0;  // daily counters reset at this hour, UTC (0..23)

  struct NewPlayer {
    int passLevel = 1;
    std::int64_t gold = 0;
    std::int64_t diamonds = 0;
    std::string namePrefix = "Player";  // a guest is called prefix + uid
    std::string avatar;
  } newPlayer;

  struct Lives {
    int max = 30;             // recovery stops here
    int initial = 30;         // lives of a new player
    int recoverySeconds = 0;  // one life per this many seconds
    int levelCost = 0;        // lives a level start takes ("lessPhysical")
  } lives;

  struct Levels {
    std::vector<int> goldByStars;      // index 0..3: stars won
    std::vector<int> diamondsByStars;  // index 0..3
    int doubleMultiplier = 2;          // the double reward makes the gold won this many times
    int maxOpenPlays = 5;              // open plays kept; older ones are dropped
  } levels;

  struct ExtraSteps {
    int maxAdvertsPerLevel = 0;  // continuations by advert per level start ("maxNum")
    int diamondPrice = 0;        // price of a continuation paid with diamonds ("stepsPrice")
  } extraSteps;

  struct Wheel {
    int dailyLimit = 0;            // spins per day ("maxCount")
    std::vector<WheelItem> items;  // at least 8; the last one is the lives prize
  } wheel;

  struct Chest {
    int coolingSeconds = 0;
    std::vector<ChestReward> rewards;  // drawn by weight
  } chest;

  std::vector<TaskRule> tasks;
  std::vector<GoodsRule> goods;

  struct Props {
    int diamondPrice = 0;      // price of one purchase ("propPrice")
    int buyAmount = 1;         // props one purchase gives
    int advertDailyLimit = 0;  // purchases by advert per day (0: none offered)
    std::vector<PropRule> items;
  } props;

  struct Gift {
    bool enabled = true;
    int requiredSpins = 0;      // wheel spins (ever) needed to activate
    bool loginRequired = true;  // an account must be bound to activate
    std::string pageUrl;        // "{base}" and "{uid}" are replaced
    std::string imageUrl;       // the gift button's animated picture
    int webViewType = 2;        // 1: system browser, anything else: the in-game page
  } gift;

  RefusalMessages messages;

  // The rules the game ships with; assets/server/rules.json holds the same values.
  static Rules Defaults();
};

// Rules or the reason they could not be had.
struct RulesLoad {
  std::optional<Rules> rules;
  std::string error;  // empty when `rules` holds a value
};

RulesLoad LoadRules(const std::filesystem::path& path);
RulesLoad ParseRules(std::string_view text);
RulesLoad RulesFromJson(const nlohmann::json& doc);
nlohmann::ordered_json RulesToJson(const Rules& rules);

// The first rule that the economy cannot work with, or empty when the rules are sound.
std::string ValidateRules(const Rules& rules);

}  // namespace pqserver

// Match3Services: what the match-3 scene asks of the rest of the game: the player state and
// the server operations of the root object's facade (props, buying and using them) and its
// small tip. The game uses the root object (RootServices); tests install a fake with Install.
// Callbacks follow the facade's rules: each runs later, inside a frame, and the facade shows
// its own retry or prompt popups on failure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pq {

class UserManager;

class Match3Services {
 public:
  virtual ~Match3Services() = default;

  // The player state, or nullptr while there is none.
  virtual std::shared_ptr<UserManager> userManager() = 0;
  // Reloads the player's props (GameRoot.GetPropsNum).
  virtual void GetPropsNum(std::function<void()> successCall, std::function<void()> failCall) = 0;
  // Buys one prop (GameRoot.GetBuyProp); success gets the new count.
  virtual void GetBuyProp(int32_t id, int32_t type, std::function<void(int32_t)> successCall,
                          std::function<void()> failCall) = 0;
  // Reports one prop used (GameRoot.GetUseProp); success gets the remaining count.
  virtual void GetUseProp(int32_t propId, std::function<void(int32_t)> successCall) = 0;
  // The short-lived tip with language text `tipId` (GameRoot.ShowSmallTip).
  virtual void ShowSmallTip(int32_t tipId) = 0;
  // The facade's prompt (GameRoot.ShowPrompt).
  virtual void ShowPrompt(const std::string& text, bool isQuit) = 0;

  // ---- the level's life (GameRoot's operations of the same names) ----
  // Reports the start of the player's level (lives are paid); success only on success.
  virtual void StartGame(std::function<void()> successCall) = 0;
  // Reports the finished level with its stars; success gets [coins won, diamonds won].
  virtual void GetRewardByStar(int32_t level, int32_t starNum, std::function<void(std::array<int32_t, 2>)> successCall,
                               std::function<void()> failCall) = 0;
  // Doubles the last level reward; success gets the doubled amount.
  virtual void GetDoubleReward(std::function<void(int32_t)> successCall) = 0;
  // Loads the price and count of extra steps into the player state.
  virtual void GetCheckIncreaseSteps(std::function<void()> successCall, std::function<void()> failCall) = 0;
  // Buys a continuation: type 4 with diamonds, type 1 after an advert.
  virtual void GetIncreaseSteps(int32_t type, std::function<void()> successCall, std::function<void()> failCall) = 0;

  // The services in use: those installed, else the root object's.
  static Match3Services& Current();
  // Replaces the services in use (nullptr: back to the root object's).
  static void Install(std::shared_ptr<Match3Services> services);
};

}  // namespace pq

// ChestPopup ("Popups/ChestPopup"): the chest that gives coins for a rewarded advert and then
// cools down for a time the server sets. When it opens it asks the server for the remaining
// cooling time and counts it down on the open button; when ready, the open button shows the
// advert, the server pays, and the reward popup shows the coins.
//
// The popup's own clock and CDTime::chestCD (which the home scene's red dot follows while the
// popup is closed) run side by side, both restarted from each server answer.
// Lifetime: the countdown stops when the popup closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "ui/Popup.h"

namespace engine {
struct Sprite;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pq {

class ChestPopup : public Popup {
 public:
  engine::Handle<engine::ui::Text> title;
  engine::Handle<engine::ui::Text> openText;   // "Open" or the remaining cooling time
  engine::Handle<engine::GameObject> chest;    // the chest picture (an Image)
  engine::Handle<engine::GameObject> bg;       // the popup's background
  engine::Handle<engine::GameObject> openBtn;  // the open button (Image, AnimatedButton)
  engine::Handle<engine::GameObject> closeBtn;
  std::vector<std::shared_ptr<engine::Sprite>> btnBgList;  // 0 ready, 1 cooling
  // The chest picture: 0 closed, 1 opened (shown from an opening until the chest is ready).
  std::vector<std::shared_ptr<engine::Sprite>> chestList;
  engine::Handle<engine::GameObject> glow;  // the light behind a chest that is ready
  bool isReady = false;
  std::int32_t cdTime = 0;  // remaining cooling time in seconds, as shown

  void Init();
  void UpdateLang();
  void Anima();
  void SetCDTime(std::int32_t time);
  void PrintCdTime(std::int32_t time);
  engine::Routine CDTimeCountDown();
  void OnOpen();
  // The reward popup of an opening; its OK shows an interstitial after every second opening.
  void ShowReward();

  // A remaining time as the open button shows it: 45s, 5:7, 1:0:30.
  static std::string FormatCdTime(std::int32_t time);
  // The server's remaining time (milliseconds as decimal text); a negative or unreadable one
  // counts as ready.
  static std::int32_t ParseMilliseconds(const std::string& text);

  void Describe(nlohmann::json& out) const override;

 protected:
  void Start() override;

 private:
  void ShowChest(size_t look);  // index into chestList

  engine::RoutineId countdown_ = 0;
};

}  // namespace pq

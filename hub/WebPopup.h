// WebPopup ("Popups/WebPopup", opened from the gift card on the home scene): the gift page of
// the game server (the player state's webUrl) in the embedded web view, with the close and
// reload buttons in the top tenth of the screen and the page over the other nine tenths.
// The banner advert is hidden while it is open. The page talks back through links of the
// game's scheme: "pebblequest://spin" opens the lucky wheel, "login" the account, "task" the
// tasks, "webgf" refreshes the gift entry; each closes the page.
//
// Lifetime: the web view is made by Init a little after the popup opens, under `parent`,
// and removed by OnClose or by its own close request; `web` is empty before and after.
#pragma once

#include <string>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "ui/Popup.h"

namespace engine::ui {
class Button;
class RectTransform;
}  // namespace engine::ui

namespace pq {

class WebView;

class WebPopup : public Popup {
 public:
  static constexpr const char* kScheme = "pebblequest";

  engine::ui::Button* closeBtn = nullptr;
  engine::ui::Button* refreshBtn = nullptr;
  engine::Handle<WebView> web;
  engine::ui::RectTransform* parent = nullptr;  // the page's area; the web view's object goes under it
  engine::ui::RectTransform* point = nullptr;   // the top bar's centre; nothing here uses it

  engine::Routine Init();
  void OnMessageReceived(WebView& webView, const std::string& message);
  bool OnShouldClose(WebView& webView);
  void OnClose();
  void OnRefresh();
  // The back key closes the page as its close button does.
  void OnBack() override { OnClose(); }

 protected:
  void Start() override;
  void Update(const engine::Time&) override;

 private:
  void PlaceView();
  float placedFor_[2] = {0, 0};  // the screen size the view's frame was made for
};

}  // namespace pq

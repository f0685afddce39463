// WebView: a web page shown over a rectangle of the game's picture, for screens that show a
// page of the game server inside the game. The page itself is drawn by a helper program of
// ours, pebblequest-webview (tools/webview/), which this component starts on first use and
// speaks to in lines (docs/webview.md): inside the game's X11 window where there is one, else
// in a borderless window kept over the rectangle. Navigations to the registered scheme
// ("pebblequest://spin") are not followed; they come back as messages. A page of another
// origin than the one loaded is not shown here; it comes back as an external link.
//
// Every notification runs on the main thread, from this component's update. Without a window
// (headless runs) there is no helper: the component records what it was asked, which
// Snapshot() reports, and InjectMessage/InjectCloseRequest stand in for the page.
//
// Lifetime: the helper lives as long as the component; destroying the component (or its
// object) stops the helper. The game goes on when the helper dies; the next load starts
// a new one.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace pq {

class HelperProcess;

class WebView : public engine::Component {
 public:
  // The tag of every web view's object, by which automation finds them.
  static constexpr const char* kTag = "WebView";

  // A rectangle of the game's picture in screen points, from its upper-left corner.
  struct Frame {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
  };

  WebView();
  ~WebView() override;

  // Options, read when the helper starts (set them before the first Show or Load).
  bool backButtonEnabled = true;  // the back key goes back in the page's history, then asks to close
  bool showSpinner = true;        // a spinner while a page loads
  bool horizontalScrollBar = true;
  bool verticalScrollBar = true;
  std::string language;  // the page's preferred language ("zh-CN"); empty: the system's

  // The page's messages: the raw text of a navigation to the scheme, "pebblequest://spin".
  std::function<void(WebView& view, const std::string& message)> onMessageReceived;
  // The view asks to close (its window closed, the back key with no history left, the page
  // closing itself). The answer is the listener's; true also hides the view.
  std::function<bool(WebView& view)> onShouldClose;
  // A page of another origin that was not opened here.
  std::function<void(WebView& view, const std::string& url)> onExternalLink;

  void SetFrame(const Frame& frame);
  void AddUrlScheme(const std::string& scheme);
  void Show(float duration = 0.4f);
  void Hide(float duration = 0.4f);
  void Load(const std::string& url);
  void Reload();
  void CleanCache();

  // What was asked and what the page did, for automation's "state".
  nlohmann::json Snapshot() const;
  // Stand-ins for the page: a message, or the view's close request, delivered at the next
  // update as the helper's would be.
  void InjectMessage(const std::string& message);
  void InjectCloseRequest();

  // The helper program: $PQ_WEBVIEW_HELPER, else pebblequest-webview beside the running program.
  static std::string DefaultHelperPath();
  std::string helperPath;

 protected:
  void Awake() override;
  void Update(const engine::Time&) override;
  void OnDestroy() override;

 private:
  struct Event {
    std::string kind;  // "message", "close", "external"
    std::string text;
  };
  bool EnsureHelper();
  void Command(const std::string& line);
  void SendFrame();
  void Handle(const Event& event);

  std::unique_ptr<HelperProcess> helper_;
  bool helperFailed_ = false;  // could not start: not tried again until the next load
  Frame frame_;
  Frame sentFrame_;
  bool frameSent_ = false;
  std::vector<std::string> schemes_;
  bool visible_ = false;
  std::string url_;
  std::string loadedUrl_;
  int loads_ = 0, reloads_ = 0, cacheCleans_ = 0;
  std::vector<std::string> messages_;
  std::vector<Event> pending_;
  std::string helperState_ = "none";  // none, headless, running, failed, ended
};

}  // namespace pq

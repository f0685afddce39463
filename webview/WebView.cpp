/*
 * Drives a web page shown by a helper process, passing commands out as text lines and turning the
 * lines that come back into listener calls. Wanted state (schemes, frame, address, visibility) is
 * kept here, so EnsureHelper can start the process late and replay that state to it. Update sends
 * frame changes, polls the helper, and feeds its events and injected ones through Handle. Without
 * a window no helper starts, yet the state and injected events still work.
 */
#include "webview/WebView.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "webview/HelperProcess.h"

namespace pq {

namespace {

std::string Whole(float v) { return std::to_string(static_cast<long>(std::lround(v))); }

// "verb rest": the first word and what follows the space after it.
std::pair<std::string, std::string> Split(const std::string& line) {
  size_t space = line.find(' ');
  // A line without a space is all verb, so "close" gives {"close", ""}. Only the first space
  // splits: "message a b" gives "message" and "a b".
  if (space == std::string::npos) return {line, ""};
  return {line.substr(0, space), line.substr(space + 1)};
}

}  // namespace

WebView::WebView() : helperPath(DefaultHelperPath()) {}
WebView::~WebView() = default;

std::string WebView::DefaultHelperPath() {
  if (const char* env = std::getenv("PQ_WEBVIEW_HELPER"); env && *env) return env;
  // The error_code overload reports failure without throwing; the bare program name is then the
  // fallback.
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "pebblequest-webview";
  return (self.parent_path() / "pebblequest-webview").string();
}

void WebView::Awake() { gameObject()->tag = kTag; }

void WebView::OnDestroy() {
  if (helper_) {
    helper_->Send("hide");
    helper_->Send("quit");
    // Poll is called for its flush, to write what is still queued before Stop discards the queue;
    // the lines it returns are ignored.
    helper_->Poll();
    helper_->Stop();
  }
}

// Returns true when a helper is running, starting one if needed. A failed start is remembered in
// helperFailed_, so repeated Show calls do not retry it; Load clears the flag. A helper that
// started and later ended does not set it, so the next Show or Load starts a fresh one.
bool WebView::EnsureHelper() {
  if (helper_ && helper_->running()) return true;
  const engine::ScreenInfo& screen = engine::Engine::current().screen();
  if (!screen.windowed) {
    helperState_ = "headless";
    return false;
  }
  if (helperFailed_) return false;
  std::vector<std::string> args = {"--parent-pid", std::to_string(::getpid())};
  if (screen.x11Window != 0) {
    args.push_back("--embed");
    args.push_back(std::to_string(screen.x11Window));
  }
  if (!backButtonEnabled) args.push_back("--no-back");
  if (!showSpinner) args.push_back("--no-spinner");
  if (!horizontalScrollBar && !verticalScrollBar) args.push_back("--no-scroll-bars");
  if (!language.empty()) {
    args.push_back("--language");
    args.push_back(language);
  }
  if (!helper_) helper_ = std::make_unique<HelperProcess>();
  std::string error;
  if (!helper_->Start(helperPath, args, error)) {
    engine::Log::Warning("web view: " + error);
    helperFailed_ = true;
    helperState_ = "failed";
    return false;
  }
  helperState_ = "running";
  // A new process knows nothing of earlier commands. Clearing frameSent_ forces the frame out even
  // if it equals the last one sent, and the schemes go ahead of the load so they are registered
  // before the page is requested.
  frameSent_ = false;
  for (const std::string& scheme : schemes_) helper_->Send("scheme " + scheme);
  SendFrame();
  if (!url_.empty()) helper_->Send("load " + url_);
  if (visible_) helper_->Send("show");
  return true;
}

void WebView::Command(const std::string& line) {
  if (helper_ && helper_->running()) helper_->Send(line);
}

void WebView::SendFrame() {
  if (!helper_ || !helper_->running()) return;
  const engine::ScreenInfo& screen = engine::Engine::current().screen();
  // Embedded: the parent window's coordinates; kept over it: the display's.
  float x = screen.left + frame_.x, y = screen.top + frame_.y;
  // With screen.left 10, frame x 20 and windowX 300, an embedded view is placed at x 30 and a
  // separate one at 330.
  if (screen.x11Window == 0) {
    x += static_cast<float>(screen.windowX);
    y += static_cast<float>(screen.windowY);
  }
  Frame placed{x, y, frame_.width, frame_.height};
  // Update calls this on each tick, so an unchanged placement is dropped here to avoid flooding
  // the helper with identical lines.
  if (frameSent_ && placed == sentFrame_) return;
  helper_->Send("frame " + Whole(placed.x) + " " + Whole(placed.y) + " " + Whole(placed.width) + " " +
                Whole(placed.height));
  sentFrame_ = placed;
  frameSent_ = true;
}

void WebView::SetFrame(const Frame& frame) {
  frame_ = frame;
  SendFrame();
}

void WebView::AddUrlScheme(const std::string& scheme) {
  for (const std::string& s : schemes_)
    if (s == scheme) return;
  // The list is kept even with no helper running, since EnsureHelper sends it to the next one.
  schemes_.push_back(scheme);
  Command("scheme " + scheme);
}

void WebView::Show(float duration) {
  // Set before EnsureHelper, so the wish to be visible survives when no helper can start and is
  // replayed by a later successful start.
  visible_ = true;
  if (!EnsureHelper()) return;
  Command("show");
}

void WebView::Hide(float duration) {
  // The helper keeps running while hidden, so a later Show needs no new process or page load.
  visible_ = false;
  Command("hide");
}

void WebView::Load(const std::string& url) {
  // Stored first because EnsureHelper reads url_ when it starts a helper; the running case sends
  // the load directly instead.
  url_ = url;
  ++loads_;
  helperFailed_ = false;  // a new page is worth a new try
  if (helper_ && helper_->running()) {
    Command("load " + url);
    return;
  }
  EnsureHelper();  // sends the load itself
}

void WebView::Reload() {
  ++reloads_;
  Command("reload");
}

void WebView::CleanCache() {
  ++cacheCleans_;
  Command("clean");
}

// Injected events wait for the next Update and then take the same path through Handle as the
// helper's own.
void WebView::InjectMessage(const std::string& message) { pending_.push_back({"message", message}); }
void WebView::InjectCloseRequest() { pending_.push_back({"close", ""}); }

void WebView::Update(const engine::Time&) {
  std::vector<Event> events;
  // Taking the queue by swap leaves pending_ empty, so an event that a listener injects during the
  // loop below waits for the next Update instead of changing the list being walked.
  events.swap(pending_);
  if (helper_) {
    // Sampled before SendFrame and Poll, either of which can find the helper dead; comparing
    // afterwards logs the end once, on the tick it happens.
    bool wasRunning = helper_->running();
    SendFrame();  // the window may have moved or changed size
    for (const std::string& line : helper_->Poll()) {
      auto [verb, rest] = Split(line);
      if (verb == "message" || verb == "close" || verb == "external") {
        events.push_back({verb, rest});
      } else if (verb == "loaded") {
        loadedUrl_ = rest;
      } else if (verb == "failed") {
        engine::Log::Warning("web view: the page did not load: " + rest);
      }
    }
    if (wasRunning && !helper_->running()) {
      engine::Log::Warning("web view: " + helper_->ended());
      helperState_ = "ended";
    }
  }
  // A listener may destroy this view, so the handle is tested first: once it is dead, no member
  // may be touched.
  auto self = engine::MakeHandle(this);
  for (const Event& event : events) {
    Handle(event);
    if (!self.alive() || IsDestroying() || gameObject()->IsDestroyingInHierarchy())
      return;  // a listener removed the view
  }
}

void WebView::Handle(const Event& event) {
  if (event.kind == "message") {
    messages_.push_back(event.text);
    if (onMessageReceived) onMessageReceived(*this, event.text);
  } else if (event.kind == "close") {
    // Without a listener a close request is granted. A listener may veto it by returning false, or
    // destroy the view itself, hence the checks before Hide.
    bool close = onShouldClose ? onShouldClose(*this) : true;
    if (close && !IsDestroying() && !gameObject()->IsDestroyingInHierarchy()) Hide();
  } else if (event.kind == "external") {
    if (onExternalLink) onExternalLink(*this, event.text);
  }
}

nlohmann::json WebView::Snapshot() const {
  // "url" is the page last asked for and "loadedUrl" the one the helper last reported as loaded,
  // so they can differ during a load or after a failed one.
  return {{"visible", visible_},
          {"frame", {{"x", frame_.x}, {"y", frame_.y}, {"width", frame_.width}, {"height", frame_.height}}},
          {"schemes", schemes_},
          {"url", url_},
          {"loadedUrl", loadedUrl_},
          {"loads", loads_},
          {"reloads", reloads_},
          {"cacheCleans", cacheCleans_},
          {"messages", messages_},
          {"backButton", backButtonEnabled},
          {"language", language},
          {"helper", helperState_}};
}

}  // namespace pq

/*
 * Shows a web page inside a popup and turns messages from the page into game actions. Start hides
 * the banner and starts the Init routine, which creates the view, wires its callbacks and loads
 * the address after two short waits. The view's callbacks may run when the popup is gone, so they
 * reach it through a handle. An empty web means that there is no view, and the methods check for
 * that before they use it.
 */
#include "hub/WebPopup.h"

#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "framework/LangManager.h"
#include "framework/LogMgr.h"
#include "platform/DesktopHelper.h"
#include "ui/SceneBase.h"
#include "webview/WebView.h"

namespace pq {

namespace {

// The search resumes at the gap, so repeats directly after one another are all removed. The part
// must not be empty, or the loop would not end.
void RemoveAll(std::string& text, const std::string& part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

void WebPopup::Start() {
  Popup::Start();
  KoraAdsManager::HideBannerAd();
  StartRoutine(Init());
}

engine::Routine WebPopup::Init() {
  co_await engine::WaitForSeconds{0.2f};
  engine::GameObject* holder = engine::ui::CreateUiObject("WebView", parent ? parent->gameObject() : gameObject());
  WebView* view = holder->AddComponent<WebView>();
  web = engine::MakeHandle(view);
  PlaceView();
  view->AddUrlScheme(kScheme);
  view->backButtonEnabled = true;
  // File pages get no access to other files: the gift page comes over HTTP and needs none.
  view->showSpinner = true;
  view->horizontalScrollBar = true;
  view->verticalScrollBar = true;
  // The page speaks the game's language, whatever the system's.
  const int32_t lang = LangManager::GetInstance().lang();
  // The language numbers are those of hub/TaskItem.cpp: 1 is simplified Chinese, 2 traditional
  // Chinese, and the rest fall back to English.
  view->language = lang == 1 ? "zh-CN" : lang == 2 ? "zh-TW" : "en";
  auto self = engine::MakeHandle(this);
  view->onMessageReceived = [self](WebView& v, const std::string& message) {
    if (WebPopup* p = self.get()) p->OnMessageReceived(v, message);
  };
  view->onShouldClose = [self](WebView& v) {
    WebPopup* p = self.get();
    return p ? p->OnShouldClose(v) : false;
  };
  // Another site than the game server's opens in the system browser, never in the game.
  view->onExternalLink = [](WebView&, const std::string& url) { DesktopHelper::Instance().OpenUrl(url); };
  co_await engine::WaitForSeconds{0.2f};
  // Looked up again because the view may have been removed during the wait.
  WebView* shown = web.get();
  if (!shown) co_return;
  shown->Show(0.4f);
  std::string url;
  if (GameRoot* root = GameRoot::Instance; root && root->userManager && root->userManager->webUrl)
    url = *root->userManager->webUrl;
  LogMgr::GetInstance().Log("加载礼品网页: " + url);
  shown->Load(url);
}

// In screen points from the top-left corner: the whole width, all but the top tenth.
void WebPopup::PlaceView() {
  WebView* view = web.get();
  if (!view) return;
  const engine::ScreenInfo& screen = engine::Engine::current().screen();
  // A screen of 1000 by 2000 gives a frame 1800 high that starts at 200.
  view->SetFrame({0, 0.1f * screen.height, screen.width, 0.9f * screen.height});
  placedFor_[0] = screen.width;
  placedFor_[1] = screen.height;
}

void WebPopup::Update(const engine::Time&) {
  const engine::ScreenInfo& screen = engine::Engine::current().screen();
  if (web.alive() && (screen.width != placedFor_[0] || screen.height != placedFor_[1])) PlaceView();
}

void WebPopup::OnMessageReceived(WebView&, const std::string& message) {
  std::string text = message;
  RemoveAll(text, std::string(kScheme) + "://");
  // Copied first, so that open does not depend on this popup after OnClose.
  engine::Handle<SceneBase> scene = parentScene;
  auto open = [scene](const char* path) {
    if (SceneBase* s = scene.get()) s->OpenPopup<Popup>(path);
  };
  if (Contains(text, "spin")) {
    OnClose();
    open("Popups/LuckyPopup");
  } else if (Contains(text, "login")) {
    OnClose();
    open("Popups/AccountPopup");
  } else if (Contains(text, "task")) {
    OnClose();
    open("Popups/TaskPopup");
  } else if (Contains(text, "webgf")) {
    // Here the page stays open until the request calls back; by then the popup may be gone, hence
    // the handle.
    auto self = engine::MakeHandle(this);
    if (GameRoot* root = GameRoot::Instance)
      root->GetWebBgf([self] {
        if (WebPopup* p = self.get()) p->OnClose();
      });
  } else {
    OnClose();
  }
}

void WebPopup::OnClose() {
  Close();
  WebView* view = web.get();
  if (!view) return;
  view->Hide(0.4f);
  view->CleanCache();
  engine::Destroy(view->gameObject());
  // The emptied handle makes a second call stop at the check above, so the view is removed only
  // once.
  web = {};
  KoraAdsManager::ShowBannerAd();
}

bool WebPopup::OnShouldClose(WebView&) {
  WebView* view = web.get();
  if (!view) return false;
  view->CleanCache();
  engine::Destroy(view->gameObject());
  web = {};
  return true;
}

void WebPopup::OnRefresh() {
  // Does nothing before Init has made the view or after it was removed.
  if (WebView* view = web.get()) view->Reload();
}

}  // namespace pq

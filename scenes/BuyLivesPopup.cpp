#include "scenes/BuyLivesPopup.h"

#include "engine/Tween.h"
#include "framework/LangManager.h"
#include "ui/SceneBase.h"
#include "ui/UiKit.h"

namespace pq {

void BuyLivesPopup::Awake() {
  if (engine::ui::Text* t = tip.get()) uikit::Localize(t, 1101);
  if (engine::ui::Text* t = btnText.get()) uikit::Localize(t, 1102);
  StartRoutine(Anima());
}

engine::Routine BuyLivesPopup::Anima() {
  while (true) {
    if (engine::GameObject* go = icon.get()) engine::TweenScale(go, 1.15f, 0.7f);
    co_await engine::WaitForSeconds{0.7};
    if (engine::GameObject* go = icon.get()) engine::TweenScale(go, 1.0f, 0.7f);
    co_await engine::WaitForSeconds{0.7};
  }
}

void BuyLivesPopup::OnBuy() {
  if (engine::GameObject::Find("ShopPopup(Clone)")) return;  // a shop is open already
  engine::Handle<SceneBase> scene = parentScene;
  Close();
  if (SceneBase* s = scene.get()) s->OpenPopup<Popup>("Popups/ShopPopup");
  // The bar goes on top now; the shop, placed once it has loaded, goes directly beneath it.
  if (engine::GameObject* bar = engine::GameObject::Find("UpBar")) bar->SetAsLastSibling();
}

void BuyLivesPopup::FindAndCreatePanel() {
  if (engine::GameObject* d = dark.get()) d->SetActive(engine::GameObject::FindWithTag("SiPanel") == nullptr);
}

}  // namespace pq

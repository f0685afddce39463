/*
 * Loads the stored preferences into the controls in Awake and Start, then writes each change back
 * as it is made: the two sliders through their handlers, the language through LangManager. The
 * slider handlers also keep their values in fields, and closing hands those fields to the sound
 * manager, so sound and music follow the switches only from then on. Update watches the language
 * list and turns the arrow when it opens or closes.
 */
#include "hub/SettingsPopup.h"

#include <cmath>

#include "core/Const.h"
#include "core/GameRoot.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "scenes/SoundManager.h"
#include "ui/SceneBase.h"

namespace pq {

namespace {

// Package name of the Google Play store app on Android.
constexpr const char* kStoreApp = "com.android.vending";

// Null when the component or its group is missing; Anima skips such entries.
engine::ui::CanvasGroup* GroupOf(engine::Component* c) {
  return c ? c->GetComponent<engine::ui::CanvasGroup>() : nullptr;
}

}  // namespace

void SettingsPopup::Awake() {
  Popup::Awake();
  if (langDrop) {
    // Shown before the listener is attached, so that nothing is stored.
    langDrop->SetValueWithoutNotify(PlayerPrefsDataMgr::Instance().LoadValue<int32_t>("Lang"));
    // The listener holds a handle, so a change reported after the popup is gone does nothing.
    auto self = engine::MakeHandle(this);
    langDrop->onValueChanged.AddListener([self](int index) {
      if (SettingsPopup* p = self.get()) p->OnLangValueChanged(index);
    });
  }
  UpdateLang();
  Anima();
}

void SettingsPopup::Start() {
  Popup::Start();
  // A value that differs from the slider's runs its handler through the slider's binding.
  if (soundSlider) soundSlider->SetValue(static_cast<float>(engine::PlayerPrefs::GetInt("sound_enabled")));
  if (musicSlider) musicSlider->SetValue(static_cast<float>(engine::PlayerPrefs::GetInt("music_enabled")));
}

void SettingsPopup::Update(const engine::Time&) {
  bool shown = langDrop && langDrop->expanded();
  // Acts only on the frame the list opens or closes. The flag starts as closed, so the first
  // opening gives the first turn.
  if (shown == listShown_) return;
  listShown_ = shown;
  if (shown)
    ArrowDeSel();
  else
    ArrowSel();
}

void SettingsPopup::UpdateLang() {
  LangManager& lang = LangManager::GetInstance();
  if (title) title->text = lang.UpdateLang(1011);
  if (langText) langText->text = lang.UpdateLang(1012);
  if (likeText) likeText->text = lang.UpdateLang(1013);
}

void SettingsPopup::Anima() {
  engine::ui::CanvasGroup* fadeFirst[] = {GroupOf(soundSlider), GroupOf(musicSlider), soundIcon, musicIcon};
  engine::ui::CanvasGroup* fadeSecond[] = {GroupOf(langDrop), GroupOf(langText)};
  engine::GameObject* grow[] = {likeBtnTrans, closeBtnTrans};
  // Everything is hidden before the sequence is built, as the tweens name only the end value.
  for (auto* g : fadeFirst)
    if (g) g->alpha = 0;
  for (auto* g : fadeSecond)
    if (g) g->alpha = 0;
  for (auto* o : grow)
    if (o) o->transform.localScale = {0, 0, 1};

  // Three waves of 0.3 s follow one another: the switches and their icons fade in from 0.1 to 0.4,
  // the language parts from 0.4 to 0.7, and the buttons grow from 0.7 to 1.0.
  auto seq = engine::MakeSequence(gameObject());
  for (auto* g : fadeFirst)
    if (g) seq->Insert(0.1f, engine::ui::TweenFade(g, 1, 0.3f));
  for (auto* g : fadeSecond)
    if (g) seq->Insert(0.4f, engine::ui::TweenFade(g, 1, 0.3f));
  for (auto* o : grow)
    if (o) seq->Insert(0.7f, engine::TweenScale(o, 1.0f, 0.3f));
}

void SettingsPopup::OnSoundSliderValueChanged() {
  if (!soundSlider) return;
  // The slider's float becomes a stored whole number: 1.0 gives 1, which OnSaveButtonPressed reads
  // as on.
  currentSound = static_cast<int32_t>(std::trunc(soundSlider->value()));
  engine::PlayerPrefs::SetInt("sound_enabled", currentSound);
}

void SettingsPopup::OnMusicSliderValueChanged() {
  if (!musicSlider) return;
  currentMusic = static_cast<int32_t>(std::trunc(musicSlider->value()));
  engine::PlayerPrefs::SetInt("music_enabled", currentMusic);
}

void SettingsPopup::OnLangValueChanged(int index) {
  // Stores the choice and tells every text on screen to fill itself again.
  LangManager::GetInstance().ChangeLang(index);
  UpdateLang();
}

void SettingsPopup::ArrowSel() {
  if (arrow) arrow->transform.localEulerAngles = {0, 0, 0};
}

void SettingsPopup::ArrowDeSel() {
  // The canvas turns things in its plane only; for the arrow, which is the same mirrored left
  // to right, half a turn there looks as half a turn about its horizontal axis would.
  if (arrow && langDrop && langDrop->expanded()) arrow->transform.localEulerAngles = {0, 0, 180};
}

void SettingsPopup::OnLike() {
  if (GameRoot* root = GameRoot::Instance) root->androidManager.JumpAndroidMarketShop(Const::RCS, kStoreApp);
}

void SettingsPopup::OnSaveButtonPressed() {
  engine::PlayerPrefs::SetInt("avatar_selected", currentAvatar);
  engine::PlayerPrefs::SetInt("notifications_enabled", currentNotifications);
  // The manager gets the fields, not the stored numbers; 1 is on and everything else is off.
  if (SoundManager* sound = SoundManager::instance.get()) {
    sound->SetSoundEnabled(currentSound == 1);
    sound->SetMusicEnabled(currentMusic == 1);
  }
  if (SceneBase* scene = parentScene.get()) scene->UpdateButtons();
  Close();
}

}  // namespace pq

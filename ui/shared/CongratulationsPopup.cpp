#include "ui/shared/CongratulationsPopup.h"

#include <string>

#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "ui/UiKit.h"
#include "ui/UiSound.h"

namespace pq {

namespace {

struct RewardIcon {
  int index;
  engine::Vec2 size;
};

// The icon of a reward type, or index -1 to keep the template's own icon.
RewardIcon IconOf(int type) {
  switch (type) {
    case 1:
      return {0, {84, 91}};
    case 2:
    case 5:
      return {2, {97, 77}};
    case 4:
    case 6:
      return {1, {85, 67}};
    default:
      return {-1, {}};
  }
}

}  // namespace

void CongratulationsPopup::Init(int num, int type, std::function<void()> ac) {
  if (title) uikit::Localize(title, 1071);
  if (awardNum) awardNum->text = "+" + std::to_string(num);

  RewardIcon icon = IconOf(type);
  if (icon.index >= 0 && awardIcon) {
    if (icon.index < static_cast<int>(spList.size())) awardIcon->sprite = spList[icon.index];
    if (auto* rect = engine::ui::RectOf(awardIcon->gameObject())) rect->sizeDelta = icon.size;
  }

  if (!okBtn) return;
  okBtn->onClick.RemoveAllListeners();
  auto self = engine::MakeHandle(this);
  okBtn->onClick.AddListener([self, ac] {
    UiSound::Play(UiSound::kReward);  // the coins go in: this is the button's sound
    if (ac) ac();
    // The reward is in the player state already; announcing it has the top bar count it up now.
    UserManager::AnnounceChange();
    if (CongratulationsPopup* p = self.get()) p->Close();
  });
}

void CongratulationsPopup::OnBack() {
  if (okBtn)
    okBtn->onClick.Invoke();
  else
    Close();
}

}  // namespace pq

#include "ui/LoadingAnima.h"

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"

namespace pq {

namespace {

constexpr int32_t kLoadingText = 1153;  // "loading..."

}  // namespace

void LoadingAnima::Start() { StartRoutine(ReadyAnima()); }

engine::Routine LoadingAnima::ReadyAnima() {
  if (text) {
    text->text.clear();
    text->richText = true;
  }
  // On a first run the root object settles the language in its Start, which may come after
  // this one; by the end of the frame every Start has run.
  co_await engine::EndOfFrame{};
  while (true) {
    if (text) {
      text->text.clear();
      text->richText = true;
      engine::ui::TweenType(text, LangManager::GetInstance().UpdateLang(kLoadingText), 2);
    }
    co_await engine::WaitForSeconds{2};
  }
}

}  // namespace pq

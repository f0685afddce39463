#include "ui/LoadingAnima.h"

#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"

namespace pq {

void LoadingAnima::Start() { StartRoutine(ReadyAnima()); }

engine::Routine LoadingAnima::ReadyAnima() {
  while (true) {
    if (text) {
      text->text.clear();
      text->richText = true;
      engine::ui::TweenType(text, "loading...", 2);
    }
    co_await engine::WaitForSeconds{2};
  }
}

}  // namespace pq

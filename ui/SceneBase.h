// SceneBase: the base of the game's scene components (HomeScene, LevelScene, GameScene). Each
// keeps its own pair of popup stacks: the popups opened through it, the most recent last,
// and one background panel per popup, pushed and popped together.
//
// Every popup and panel is placed under the scene object named "Safe" (the safe-area root).
// Opening takes a few frames: OpenPopup returns at once and the popup appears once its
// template has loaded. A copy is named after its template's root with "(Clone)" appended
// ("ShopPopup" -> "ShopPopup(Clone)"), which is how other screens find an open popup.
// A path without a template, a template without a Popup component, or a missing "Safe"
// opens nothing, calls no callback and leaves both stacks as they were (an error is logged).
// Routines run on this component and stop with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Log.h"
#include "engine/Routine.h"

namespace engine::ui {
class Image;
}

namespace pq {

class Popup;

class SceneBase : public engine::Component {
 public:
  engine::Handle<engine::GameObject> canvas;                      // the scene's canvas; the popups do not use it
  std::vector<engine::Handle<engine::GameObject>> currentPopups;  // top = back()
  std::vector<engine::Handle<engine::GameObject>> currentPanels;  // top = back()
  engine::Handle<engine::GameObject> parent;                      // the object named "Safe"

  // Asked by the settings popup when it closes over this scene, so that buttons showing a
  // setting show the new one. Most scenes have none.
  virtual void UpdateButtons() {}

  // Starts the opening sequence and returns at once. `onOpened` (may be empty) gets the
  // copy's T component after the popup's creation and enable steps, before its start step.
  // darkenBackground has no effect.
  template <class T>
  void OpenPopup(const std::string& popupName, std::function<void(T*)> onOpened = {}, bool darkenBackground = true) {
    StartRoutine(OpenPopupAsync<T>(popupName, std::move(onOpened), darkenBackground));
  }

  template <class T>
  engine::Routine OpenPopupAsync(std::string popupName, std::function<void(T*)> onOpened = {},
                                 bool darkenBackground = true) {
    std::function<void(engine::GameObject*)> opened;
    if (onOpened)
      opened = [popupName, onOpened](engine::GameObject* copy) {
        if (T* component = copy->GetComponent<T>())
          onOpened(component);
        else
          engine::Log::Error("popup \"" + popupName + "\" has no component of the type its opener expects");
      };
    return OpenPopupSequence(std::move(popupName), std::move(opened));
  }

  // Popups whose opening has begun and whose template has not yet been placed.
  int loadingPopups() const { return loadingPopups_; }

  // Closes the top popup, if it is still there.
  void CloseCurrentPopup();
  // The stack bookkeeping of a closing popup; called by Popup::Close only.
  void ClosePopup();

  // Fades the image's alpha toward 0.859375 over `time` seconds.
  engine::Routine FadeIn(engine::Handle<engine::ui::Image> image, float time);
  // Fades the image's alpha toward 0 over `time` seconds, then calls onComplete.
  engine::Routine FadeOut(engine::Handle<engine::ui::Image> image, float time, std::function<void()> onComplete);

 protected:
  void Awake() override;

 private:
  int loadingPopups_ = 0;
  engine::Routine OpenPopupSequence(std::string popupName, std::function<void(engine::GameObject*)> opened);
};

}  // namespace pq

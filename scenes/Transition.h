// Transition: every scene change of the game, a fade through a colour. LoadLevel covers the
// screen in duration/2 seconds, loads the scene, and uncovers it in another duration/2.
// The overlay lives on its own canvas "TransitionCanvas" (drawn above everything, kept
// across the load); the canvas, the overlay and the "Transition" object are destroyed when
// the screen is uncovered. An unknown scene name is logged and the screen is uncovered
// again without a load.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Routine.h"

namespace engine::ui {
class Image;
}

namespace pq {

class Transition : public engine::Component {
 public:
  // The canvas of the running scene change.
  static inline engine::Handle<engine::GameObject> canvasObject;
  // Drawn above every other canvas of the game.
  static constexpr int kSortingOrder = 1000;

  engine::Handle<engine::GameObject> m_overlay;

  static void LoadLevel(const std::string& level, float duration, engine::Color fadeColor);

  // The overlay's image while a fade runs, else nullptr (for tests and the automation tree).
  engine::ui::Image* overlayImage() const;

 protected:
  void Awake() override;

 private:
  engine::Routine RunFade(std::string level, float duration, engine::Color fadeColor);
};

}  // namespace pq

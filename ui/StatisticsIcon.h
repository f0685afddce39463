// StatisticsIcon: an image of the layout that is switched off when it starts (it neither
// shows nor takes taps); nothing shows it again.
#pragma once

#include "engine/Component.h"

namespace engine::ui {
class Image;
}

namespace pq {

class StatisticsIcon : public engine::Component {
 public:
  engine::ui::Image* Icon = nullptr;

 protected:
  void Start() override;
};

}  // namespace pq

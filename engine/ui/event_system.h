#pragma once
// EventSystem: the scene's UI input settings. pixelDragThreshold is how far (pixels) a press
// moves before it counts as a drag rather than a tap. Data only.

#include "engine/component.h"

namespace engine::ui {

class EventSystem : public Component {
  public:
    int pixelDragThreshold = 10;
};

}  // namespace engine::ui

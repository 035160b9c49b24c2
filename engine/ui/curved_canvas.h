#pragma once
// CurvedCanvas: bends a world-space canvas around the reader by Angle degrees across its width
// (0 is flat): the canvas's horizontal axis is wrapped on an arc of that angle whose edges come
// towards the viewer. Settings only; the drawing reads them.

#include "engine/component.h"

namespace engine::ui {

class CurvedCanvas : public Component {
  public:
    int Angle = 0;  // bend angle in degrees
};

}  // namespace engine::ui

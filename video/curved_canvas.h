#pragma once
// The curved canvas that carries the flat video's panel: the panel bends around the reader by
// this many degrees (0 is flat). Settings only; the drawing reads them.

#include "engine/component.h"

class CurvedCanvas : public engine::Component {
  public:
    int Angle = 0;  // bend angle in degrees
};

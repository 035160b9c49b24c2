#pragma once
// The curved canvas that carries the flat video's panel: the panel bends around the reader by
// its Angle in degrees (0 is flat). The widget model lives with the other UI models.

#include "engine/ui/curved_canvas.h"

using CurvedCanvas = engine::ui::CurvedCanvas;

#pragma once
// Canvas: the root of a piece of UI (screen-space, or world-space on a 3D model). `enabled`
// (from Component) says whether it is drawn and takes touches. Data only.

#include "engine/component.h"

namespace engine::ui {

class Canvas : public Component {};

}  // namespace engine::ui

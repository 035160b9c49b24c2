#pragma once
// Renderer: whether an object is drawn and with which material. Data only; `enabled` (from
// Component) is the "is it drawn" flag controllers toggle.

#include "engine/component.h"
#include "engine/material.h"

namespace engine {

class Renderer : public Component {
  public:
    Material material;
};

}  // namespace engine

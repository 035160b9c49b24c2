#pragma once
// Image: a picture's model — sprite name, tint colour and material name. Data only.

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

class Image : public Component {
  public:
    std::string sprite;
    glm::vec4 color{1.0f};
    std::string material;
    // Share of a filled image that shows, 0 to 1 (progress bars).
    float fillAmount = 1.0f;
};

}  // namespace engine::ui

#pragma once
// Image: a picture's model — sprite name (a loaded picture or an icon), tint colour, material
// name, and how it fills its rect. Data only.
//
// A Filled image shows only the share fillAmount of its rect, from the left (progress bars);
// a Simple one shows the whole rect. cornerRadius rounds the corners (layout units; half the
// shorter side makes a circle or a pill). preserveAspect fits the sprite inside the rect
// without stretching it.

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

enum class ImageType { Simple, Filled };

class Image : public Component {
  public:
    std::string sprite;
    glm::vec4 color{1.0f};
    std::string material;
    ImageType type = ImageType::Simple;
    // Share of a filled image that shows, 0 to 1 (progress bars).
    float fillAmount = 1.0f;
    float cornerRadius = 0.0f;
    bool preserveAspect = false;
};

}  // namespace engine::ui

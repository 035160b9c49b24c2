#pragma once
// Text: a label's model — the string shown and its colour. SetText reports to WorldEvents.

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

class Text : public Component {
  public:
    void SetText(std::string text);
    const std::string& text() const { return text_; }

    glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};

  private:
    std::string text_;
};

}  // namespace engine::ui

#pragma once
// Text: a label's model — the string shown and how it looks (colour, size in layout units,
// style, alignment in its rect, wrapping). SetText reports to WorldEvents.
// Alignment and wrapping are the drawing's (render/text_rasterizer.h).

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold };
// Wrap: long lines break at spaces to stay inside the rect; Overflow: one line per "\n".
enum class HorizontalWrap { Wrap, Overflow };

class Text : public Component {
  public:
    void SetText(std::string text);
    // A caption the scene is built with: set without a report (it is no change the app made).
    void SetTextWithoutNotify(std::string text) { text_ = std::move(text); }
    const std::string& text() const { return text_; }

    glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    float fontSize = 40.0f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    HorizontalWrap wrap = HorizontalWrap::Wrap;

  private:
    std::string text_;
};

}  // namespace engine::ui

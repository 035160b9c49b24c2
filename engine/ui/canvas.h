#pragma once
// Canvas: the root of a piece of UI. `enabled` (from Component) says whether it is drawn and
// takes touches.
//
// A ScreenSpace canvas covers the screen. Its layout units are reference pixels: the layout is
// made for referenceResolution (a portrait phone, 1080 x 1920; in landscape the two swap) and
// scaled to the real screen by ScaleFactor, which matches width and height half each (the
// geometric mean), so a layout keeps its proportions on screens of other shapes.
// A WorldSpace canvas sits in the 3D scene at its object's pose: one layout unit is one scene
// unit (the video panel on a page, the social buttons of a model).
// Canvases are drawn in sortingOrder, then in scene and hierarchy order.

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

enum class RenderMode { ScreenSpace, WorldSpace };

class Canvas : public Component {
  public:
    RenderMode renderMode = RenderMode::ScreenSpace;
    glm::vec2 referenceResolution{1080.0f, 1920.0f};  // portrait
    int sortingOrder = 0;

    // The reference resolution turned to the screen's orientation (the long side follows).
    glm::vec2 ReferenceFor(glm::vec2 screen_pixels) const {
        const bool landscape = screen_pixels.x > screen_pixels.y;
        const bool reference_landscape = referenceResolution.x > referenceResolution.y;
        return landscape == reference_landscape
                   ? referenceResolution
                   : glm::vec2(referenceResolution.y, referenceResolution.x);
    }
    // Screen pixels per layout unit on a screen of `screen_pixels`.
    float ScaleFactor(glm::vec2 screen_pixels) const {
        const glm::vec2 reference = ReferenceFor(screen_pixels);
        return glm::sqrt((screen_pixels.x / reference.x) * (screen_pixels.y / reference.y));
    }
    // The canvas's own rect in layout units on that screen (lower-left at the origin).
    Rect ScreenRect(glm::vec2 screen_pixels) const {
        return Rect{glm::vec2(0.0f), screen_pixels / ScaleFactor(screen_pixels)};
    }
};

}  // namespace engine::ui

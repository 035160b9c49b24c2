#pragma once
// Canvas: the root of a piece of UI. `enabled` (from Component) says whether it is drawn and
// takes touches.
//
// A ScreenSpace canvas covers the screen. Its layout units are reference pixels: the layout is
// made for referenceResolution (a portrait phone, 1080 x 1920) and scaled to the real screen
// as a phone's canvas scaler does when it expands to fit: the scale matches the width or the
// height, whichever is smaller, so the whole reference area always fits on the screen and the
// canvas grows along the other side. Any window size and either orientation then shows every
// control laid out inside the reference area (at 960 x 540 the portrait layout is centred in
// a wider canvas, edge-anchored controls at the edges); screens of the reference's shape scale
// exactly as before.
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

    // Screen pixels per layout unit on a screen of `screen_pixels`.
    float ScaleFactor(glm::vec2 screen_pixels) const {
        return glm::min(screen_pixels.x / referenceResolution.x,
                        screen_pixels.y / referenceResolution.y);
    }
    // The canvas's own rect in layout units on that screen (lower-left at the origin).
    Rect ScreenRect(glm::vec2 screen_pixels) const {
        return Rect{glm::vec2(0.0f), screen_pixels / ScaleFactor(screen_pixels)};
    }
};

}  // namespace engine::ui

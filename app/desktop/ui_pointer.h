#pragma once
// What a pointer at a point of the screen lands on in the screen-space interface: the topmost
// element that takes it, found the way the interface is drawn (canvases in sorting order, each
// in hierarchy order; the last one drawn under the point is on top). A visible image takes the
// pointer too, so a panel covers the buttons under it; a click on an image or a text inside a
// button reaches that button. Hidden branches (inactive, an Animator's hide, a CanvasGroup at
// alpha 0 or not blocking) take nothing.
//
// Not for: world-space canvases or 3D objects (the markerless scene reads touches itself).

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/scene_manager.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"

namespace app {

struct PointerTarget {
    engine::ui::Button* button = nullptr;
    engine::ui::InputField* field = nullptr;
    bool covered = false;  // something of the interface is under the point
};

// `point` in screen pixels from the lower-left corner of a `screen`-sized screen.
PointerTarget FindPointerTarget(engine::SceneManager& scenes, glm::vec2 point, glm::vec2 screen);

// Every shown control (button or input field) of the screen-space interface with its object's
// name, the first text inside it and its bounding box in screen pixels from the top-left
// corner (as a desktop's pointer counts), in drawing order; only those a press at their
// centre reaches (nothing covers them): what a test clicks.
struct ControlPlace {
    std::string name;
    std::string label;
    glm::vec2 top_left{0.0f};
    glm::vec2 size{0.0f};
};
std::vector<ControlPlace> ListControls(engine::SceneManager& scenes, glm::vec2 screen);
// The texts the screen-space interface shows (non-empty labels), in drawing order.
std::vector<std::string> ListTexts(engine::SceneManager& scenes, glm::vec2 screen);
// Both as one JSON object, {"controls": [{name, label, x, y, width, height}], "texts": [...]}:
// what a test of a real window or page reads.
nlohmann::json DescribeShown(engine::SceneManager& scenes, glm::vec2 screen);

}  // namespace app

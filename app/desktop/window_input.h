#pragma once
// WindowInput: the window's mouse and keys as a reader's fingers and the phone's keys.
// - left button: the first finger (finger 0): pressed, dragged, lifted; a press and release on
//   the same interface control clicks it (a button) or gives it the focus (an input field);
// - right button dragged: a second finger (finger 1) moving about the first, which stays where
//   the right press began: pulling away pinches out, circling turns;
// - wheel: a short pinch of both fingers about the pointer (away from the reader spreads them);
// - typed characters, Backspace and Return go to the focused input field (Return ends the edit);
// - Escape is the back key; F2 turns the device portrait -> landscape left -> landscape right.
// Touches and keys reach engine::Input for the next frame; one gesture step per frame, so a
// controller sees every phase.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/desktop/desktop_window.h"
#include "engine/input.h"
#include "engine/ref.h"
#include "engine/scene_manager.h"
#include "engine/ui/input_field.h"

namespace app {

class WindowInput {
  public:
    WindowInput(engine::SceneManager& scenes, engine::Input& input)
        : scenes_(&scenes), input_(&input) {}

    // Before a frame: the window's events and its size in pixels.
    void Feed(const std::vector<WindowEvent>& events, glm::ivec2 screen);
    engine::DeviceOrientation Orientation() const { return orientation_; }
    // Called with the point of a tap that landed on no part of the interface (the floor's).
    std::function<void(glm::vec2)> onOpenTap;

  private:
    void OnPointerDown(const WindowEvent& event);
    void OnPointerUp(const WindowEvent& event);
    void OnPointerMove(const WindowEvent& event);
    void OnScroll(const WindowEvent& event);
    void OnKey(const WindowEvent& event);
    void OnCharacter(char32_t character);
    void TurnDevice();
    void Queue(int finger, glm::vec2 position, engine::TouchPhase phase);

    engine::SceneManager* scenes_;
    engine::Input* input_;
    glm::vec2 screen_{1.0f};
    bool left_down_ = false;
    bool right_down_ = false;
    glm::vec2 left_press_{0.0f};
    glm::vec2 right_anchor_{0.0f};
    const void* pressed_control_ = nullptr;
    engine::Ref<engine::ui::InputField> focused_;
    std::deque<std::vector<engine::Touch>> pending_;  // one entry per later frame
    std::vector<engine::Touch> this_frame_;
    bool escape_released_next_ = false;
    engine::DeviceOrientation orientation_ = engine::DeviceOrientation::Portrait;
};

}  // namespace app

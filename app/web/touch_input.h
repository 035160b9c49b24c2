#pragma once
// TouchInput: the page's touches as the reader's fingers. Each browser touch (its identifier)
// becomes a finger with the lowest id not held by another, as a phone numbers them, and keeps
// it until it lifts; every finger reaches engine::Input, so two-finger pinches and turns work on
// whatever reads the touches (the markerless model). The first finger down while no other is
// held is also the interface's pointer: lifted over the control it went down on, without
// it clicks that control; lifted, without having wandered, where it went down on no control, it
// is a tap on the open screen (onOpenTap: the floor's). A second tap within kDoubleTapSeconds
// and kDoubleTapDistance of a finger's last one counts 2. A finger's phases from one poll reach
// successive frames (app/desktop/touch_steps.h).
//
//   input.Feed(touches_since_last_frame, canvas_size, now_seconds);   // before each frame

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.h"
#include "engine/scene_manager.h"

namespace app {

struct BrowserTouch {
    enum class Kind { Start, Move, End, Cancel };
    Kind kind = Kind::Start;
    long identifier = 0;       // the browser's Touch.identifier
    glm::vec2 position{0.0f};  // canvas pixels from the lower-left corner
};

class TouchInput {
  public:
    static constexpr double kDoubleTapSeconds = 0.3;
    static constexpr float kDoubleTapDistance = 40.0f;  // pixels
    static constexpr float kTapDistance = 12.0f;        // a finger that stays this near taps

    TouchInput(engine::SceneManager& scenes, engine::Input& input)
        : scenes_(&scenes), input_(&input) {}

    void Feed(const std::vector<BrowserTouch>& touches, glm::ivec2 screen, double now);
    // Fingers held now.
    int Held() const { return static_cast<int>(fingers_.size()); }

    std::function<void(glm::vec2)> onOpenTap;

  private:
    struct Finger {
        int id = 0;
        glm::vec2 down_at{0.0f};
        bool wandered = false;  // moved past kTapDistance since it went down
        int taps = 1;
    };
    void Start(const BrowserTouch& touch, double now);
    void Move(const BrowserTouch& touch);
    void Lift(const BrowserTouch& touch, bool cancelled, double now);
    void Queue(int finger, glm::vec2 position, engine::TouchPhase phase, int taps);

    engine::SceneManager* scenes_;
    engine::Input* input_;
    glm::vec2 screen_{1.0f};
    std::map<long, Finger> fingers_;  // by the browser's identifier
    long pointer_ = -1;               // the browser touch that is the pointer, -1 none
    const void* pressed_control_ = nullptr;
    bool pressed_on_interface_ = false;
    glm::vec2 last_tap_at_{0.0f};
    double last_tap_time_ = -1.0;
    std::vector<engine::Touch> this_poll_;
    std::deque<std::vector<engine::Touch>> pending_;  // one entry per later frame
};

}  // namespace app

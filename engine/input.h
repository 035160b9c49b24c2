#pragma once
// Input: what the reader does to the device this frame — touches, the pointer (mouse), keys —
// and the device's orientation and screen. Controllers read it (runtime().input()); the sim
// device or the scenario runner feeds it.
//
// Feeding: the setters stage a change that controllers see from the next frame on (changes
// made before a frame's Start/Update phases, i.e. between frames or during the service pump,
// are seen in that frame). Edge states last exactly one frame: GetKeyDown/GetKeyUp,
// GetPointerDown/Up, and a touch's Began phase. A touch given as Began or Moved stays on as
// Stationary (delta zero) in later frames until it is given again as Ended or Canceled, which
// also lasts one frame. Orientation and screen size are levels: they apply at once.

#include <array>
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

enum class KeyCode { Escape, Return, Backspace, Space, Tab, Menu, Count };

enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};

class Input {
  public:
    // --- read by controllers ---
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int index) const;  // throws std::out_of_range
    const std::vector<Touch>& touches() const { return touches_; }

    glm::vec2 pointerPosition() const { return pointer_position_; }
    bool GetPointer(int button) const;      // held
    bool GetPointerDown(int button) const;  // pressed this frame
    bool GetPointerUp(int button) const;    // released this frame

    bool GetKey(KeyCode key) const { return Bit(held_, key); }
    bool GetKeyDown(KeyCode key) const { return Bit(down_, key); }
    bool GetKeyUp(KeyCode key) const { return Bit(up_, key); }

    DeviceOrientation deviceOrientation() const { return device_orientation_; }
    ScreenOrientation screenOrientation() const { return screen_orientation_; }
    void SetScreenOrientation(ScreenOrientation orientation) { screen_orientation_ = orientation; }
    int screenWidth() const { return screen_width_; }
    int screenHeight() const { return screen_height_; }

    // --- fed by the sim device / scenario ---
    // Touches of the next frame (replaces the held ones with the same finger id).
    void FeedTouch(const Touch& touch);
    void FeedPointerPosition(glm::vec2 position) { staged_pointer_position_ = position; }
    void FeedPointerButton(int button, bool down);
    void FeedKey(KeyCode key, bool down);
    void SetDeviceOrientation(DeviceOrientation orientation) { device_orientation_ = orientation; }
    void SetScreenSize(int width, int height) {
        screen_width_ = width;
        screen_height_ = height;
    }

    // Runtime use: makes the staged changes current and ends last frame's edges.
    void BeginFrame();

  private:
    static constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);
    static constexpr int kPointerButtons = 3;
    using KeyBits = std::array<bool, kKeys>;
    static bool Bit(const KeyBits& bits, KeyCode key) {
        return bits[static_cast<std::size_t>(key)];
    }
    struct KeyEvent {
        KeyCode key;
        bool down;
    };
    struct ButtonEvent {
        int button;
        bool down;
    };

    void AgeTouches();

    std::vector<Touch> touches_;
    std::vector<Touch> staged_touches_;
    glm::vec2 pointer_position_{0.0f};
    glm::vec2 staged_pointer_position_{0.0f};
    std::array<bool, kPointerButtons> pointer_held_{};
    std::array<bool, kPointerButtons> pointer_down_{};
    std::array<bool, kPointerButtons> pointer_up_{};
    std::vector<ButtonEvent> staged_buttons_;
    KeyBits held_{};
    KeyBits down_{};
    KeyBits up_{};
    std::vector<KeyEvent> staged_keys_;
    DeviceOrientation device_orientation_ = DeviceOrientation::Portrait;
    ScreenOrientation screen_orientation_ = ScreenOrientation::Portrait;
    int screen_width_ = 1080;
    int screen_height_ = 1920;
};

}  // namespace engine

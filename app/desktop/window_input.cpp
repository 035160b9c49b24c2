/*
 * Turns one frame's window events into touches, pointer and key state, and edits of the focused
 * input field. Feed runs the handlers in event order; button and move handlers collect touches in
 * this_frame_, which goes through FeedInFrames at the end, while the wheel puts whole steps
 * straight into pending_. Interface clicks do not wait for those touches: a press remembers the
 * control under it, and the release clicks or focuses it at once. Feed must run once before each
 * frame, since each call lets out one step of touches.
 */
#include "app/desktop/window_input.h"

#include <cmath>

#include "app/desktop/touch_steps.h"
#include "app/desktop/ui_pointer.h"
#include "engine/log.h"

namespace app {
namespace {

constexpr float kSecondFingerOffset = 120.0f;  // pixels right of the first, at a right press
constexpr float kWheelPinchStep = 0.1f;        // of the fingers' distance, per notch
// In pixels and inclusive: a press at (300, 200) released at (306, 208) moved exactly 10 and still
// counts as a tap.
constexpr float kDragThreshold = 10.0f;

// The lead byte carries the length and the top bits, each later byte six more bits: U+20AC becomes
// E2 82 AC.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The text without its last UTF-8 character.
std::string WithoutLastCharacter(std::string text) {
    // Bytes of the form 10xxxxxx continue a character, so they are dropped up to and including the
    // first byte that is not one; E2 82 AC goes as a whole. Empty text stays empty.
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80)
            break;
    }
    return text;
}

// One address for either kind of control, null for none, so a press and a release can be matched.
// It is only compared, never followed.
const void* ControlOf(const PointerTarget& target) {
    return target.button ? static_cast<const void*>(target.button)
                         : static_cast<const void*>(target.field);
}

}  // namespace

void WindowInput::Queue(int finger, glm::vec2 position, engine::TouchPhase phase) {
    engine::Touch touch;
    touch.fingerId = finger;
    touch.position = position;
    touch.phase = phase;
    this_frame_.push_back(touch);
}

void WindowInput::Feed(const std::vector<WindowEvent>& events, glm::ivec2 screen) {
    // Set before the events are handled, because presses and releases look up their target with
    // this size.
    screen_ = glm::vec2(screen);
    input_->SetScreenSize(screen.x, screen.y);
    // A release seen in the last call is passed on now, ahead of new events, so Escape pressed and
    // released within one poll is still down for a frame.
    if (escape_released_next_) {
        input_->FeedKey(engine::KeyCode::Escape, false);
        escape_released_next_ = false;
    }
    this_frame_.clear();
    for (const WindowEvent& event : events) {
        switch (event.kind) {
            case WindowEvent::Kind::PointerDown:
                OnPointerDown(event);
                break;
            case WindowEvent::Kind::PointerUp:
                OnPointerUp(event);
                break;
            case WindowEvent::Kind::PointerMove:
                OnPointerMove(event);
                break;
            case WindowEvent::Kind::Scroll:
                OnScroll(event);
                break;
            case WindowEvent::Kind::Key:
                OnKey(event);
                break;
            case WindowEvent::Kind::Character:
                OnCharacter(event.character);
                break;
        }
    }
    FeedInFrames(this_frame_, pending_, *input_);
}

void WindowInput::OnPointerDown(const WindowEvent& event) {
    if (event.button == 0) {
        left_down_ = true;
        left_press_ = event.position;
        pressed_control_ = ControlOf(FindPointerTarget(*scenes_, event.position, screen_));
        input_->FeedPointerPosition(event.position);
        input_->FeedPointerButton(0, true);
        Queue(0, event.position, engine::TouchPhase::Began);
        return;
    }
    right_down_ = true;
    right_anchor_ = event.position;
    // With the left button down, finger 0 is already on the screen, and a second Began would
    // restart it.
    if (!left_down_)
        Queue(0, right_anchor_, engine::TouchPhase::Began);
    Queue(1, right_anchor_ + glm::vec2(kSecondFingerOffset, 0.0f), engine::TouchPhase::Began);
}

void WindowInput::OnPointerUp(const WindowEvent& event) {
    if (event.button == 0 && left_down_) {
        left_down_ = false;
        input_->FeedPointerPosition(event.position);
        input_->FeedPointerButton(0, false);
        Queue(0, event.position, engine::TouchPhase::Ended);
        // Looked up again at the release, since what lies under the pointer may have changed since
        // the press.
        const PointerTarget target = FindPointerTarget(*scenes_, event.position, screen_);
        const bool tapped = glm::distance(event.position, left_press_) <= kDragThreshold ||
                            ControlOf(target) == pressed_control_;
        const bool still = glm::distance(event.position, left_press_) <= kDragThreshold;
        // Open ground is judged where the button was released, and the callback may be unset.
        if (still && !target.covered && onOpenTap)
            onOpenTap(event.position);
        // The press and the release must meet on one control, however far the pointer moved
        // between, so sliding off a button cancels it. The null test keeps a press and a release
        // on open ground from matching.
        if (tapped && ControlOf(target) && ControlOf(target) == pressed_control_) {
            if (target.button) {
                target.button->Click();
            } else if (target.field->IsInteractable()) {
                focused_ = *target.field;
                return;
            }
        }
        // A release anywhere but on the focused field ends its edit. A button pressed meanwhile
        // has already had its Click, so its handler runs before EndEdit.
        if (focused_ && ControlOf(target) != static_cast<const void*>(&*focused_)) {
            focused_->EndEdit();
            focused_ = {};
        }
        return;
    }
    if (event.button == 1 && right_down_) {
        right_down_ = false;
        // The second finger keeps its offset and adds the drag: pressed at (300, 200) and now at
        // (350, 200), it is at (470, 200), 170 pixels from the anchor instead of 120.
        const glm::vec2 second =
            right_anchor_ + glm::vec2(kSecondFingerOffset, 0.0f) + (event.position - right_anchor_);
        Queue(1, second, engine::TouchPhase::Ended);
        if (!left_down_)
            Queue(0, right_anchor_, engine::TouchPhase::Ended);
    }
}

void WindowInput::OnPointerMove(const WindowEvent& event) {
    // Passed on with no button down too, so the pointer's position stays current between presses.
    input_->FeedPointerPosition(event.position);
    if (left_down_)
        Queue(0, event.position, engine::TouchPhase::Moved);
    if (right_down_)
        Queue(
            1,
            right_anchor_ + glm::vec2(kSecondFingerOffset, 0.0f) + (event.position - right_anchor_),
            engine::TouchPhase::Moved);
}

// One notch: both fingers down about the pointer, moved apart (or together), lifted — three
// frames, so a pinch handler sees its first two-finger frame and then the change.
void WindowInput::OnScroll(const WindowEvent& event) {
    // The pinch uses fingers 0 and 1 itself, so it must not start while a button holds either of
    // them.
    if (left_down_ || right_down_ || event.scroll == 0.0f)
        return;
    const glm::vec2 half(kSecondFingerOffset * 0.5f, 0.0f);
    const float factor = 1.0f + kWheelPinchStep * event.scroll;
    // One notch of +1 moves each finger from 60 to 66 pixels off the pointer, 120 to 132 apart.
    // The floor keeps a strong scroll from making the fingers meet or cross: -12 would give a
    // factor of -0.2 and is held at 0.2, 24 pixels apart.
    const glm::vec2 spread = half * std::max(factor, 0.2f);
    auto pair = [&](glm::vec2 offset, engine::TouchPhase phase) {
        engine::Touch first;
        first.fingerId = 0;
        first.position = event.position - offset;
        first.phase = phase;
        engine::Touch second = first;
        second.fingerId = 1;
        second.position = event.position + offset;
        return std::vector<engine::Touch>{first, second};
    };
    // One entry per step, so several notches in one poll play one after another, three frames
    // each.
    pending_.push_back(pair(half, engine::TouchPhase::Began));
    pending_.push_back(pair(spread, engine::TouchPhase::Moved));
    pending_.push_back(pair(spread, engine::TouchPhase::Ended));
}

void WindowInput::OnKey(const WindowEvent& event) {
    if (!event.pressed) {
        // Held back until the next Feed; passed on here, it could undo a press from the same poll
        // before a frame saw it.
        if (event.key == WindowKey::Escape)
            escape_released_next_ = true;
        return;
    }
    switch (event.key) {
        case WindowKey::Escape:
            input_->FeedKey(engine::KeyCode::Escape, true);
            break;
        case WindowKey::Orientation:
            TurnDevice();
            break;
        case WindowKey::Backspace:
            if (focused_)
                focused_->SetText(WithoutLastCharacter(focused_->text()));
            break;
        case WindowKey::Return:
            // Clearing the focus makes later characters and Backspace do nothing until a field is
            // clicked again.
            if (focused_) {
                focused_->EndEdit();
                focused_ = {};
            }
            break;
        case WindowKey::Tab:
        case WindowKey::Other:
            break;
    }
}

// Characters typed with no focused field, or into one that is not interactable, are dropped.
void WindowInput::OnCharacter(char32_t character) {
    if (focused_ && focused_->IsInteractable())
        focused_->SetText(focused_->text() + Utf8(character));
}

void WindowInput::TurnDevice() {
    using engine::DeviceOrientation;
    // The last branch catches landscape right and any other value, so the cycle always comes back
    // to portrait.
    orientation_ = orientation_ == DeviceOrientation::Portrait ? DeviceOrientation::LandscapeLeft
                   : orientation_ == DeviceOrientation::LandscapeLeft
                       ? DeviceOrientation::LandscapeRight
                       : DeviceOrientation::Portrait;
    input_->SetDeviceOrientation(orientation_);
    engine::Log(std::string("Device turned to ") +
                (orientation_ == DeviceOrientation::Portrait        ? "portrait"
                 : orientation_ == DeviceOrientation::LandscapeLeft ? "landscape left"
                                                                    : "landscape right"));
}

}  // namespace app

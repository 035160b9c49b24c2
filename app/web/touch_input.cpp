/*
 * Turns the browser touches of one poll into numbered fingers for the engine and, for one of them,
 * into pointer presses, control clicks and open-screen taps. Feed() handles the touches in arrival
 * order, so a finger must start before its moves or its lift count; those of an unknown identifier
 * are dropped. Touch phases collect in this_poll_ and go out together at the end, while pointer
 * position and button reach the input at once. What lay under the pointer at its press is
 * remembered until its lift, where the two places are compared.
 */
#include "app/web/touch_input.h"

#include "app/desktop/touch_steps.h"
#include "app/desktop/ui_pointer.h"

namespace app {
namespace {

// Serves only as an identity to compare between press and lift: the button if there is one, else
// the field, and null when neither was hit.
const void* ControlOf(const PointerTarget& target) {
    return target.button ? static_cast<const void*>(target.button)
                         : static_cast<const void*>(target.field);
}

}  // namespace

void TouchInput::Queue(int finger, glm::vec2 position, engine::TouchPhase phase, int taps) {
    engine::Touch touch;
    touch.fingerId = finger;
    touch.position = position;
    touch.phase = phase;
    touch.tapCount = taps;
    this_poll_.push_back(touch);
}

void TouchInput::Start(const BrowserTouch& touch, double now) {
    if (fingers_.count(touch.identifier))
        return;  // a start the browser repeated: the finger is held already
    // Takes the lowest free id: with 0 and 2 held, 0 is found taken, 1 is not, and the loop breaks
    // before id advances again.
    int id = 0;
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (const auto& [identifier, finger] : fingers_)
            taken = taken || finger.id == id;
        if (!taken)
            break;
    }
    Finger finger;
    finger.id = id;
    finger.down_at = touch.position;
    // A negative last_tap_time_ means no tap yet. The count stops at 2: a third quick tap is again
    // a 2, not a 3.
    if (last_tap_time_ >= 0 && now - last_tap_time_ <= kDoubleTapSeconds &&
        glm::distance(touch.position, last_tap_at_) <= kDoubleTapDistance)
        finger.taps = 2;
    if (fingers_.empty()) {
        pointer_ = touch.identifier;
        const PointerTarget target = FindPointerTarget(*scenes_, touch.position, screen_);
        pressed_control_ = ControlOf(target);
        pressed_on_interface_ = target.covered;
        input_->FeedPointerPosition(touch.position);
        input_->FeedPointerButton(0, true);
    }
    fingers_[touch.identifier] = finger;
    Queue(finger.id, touch.position, engine::TouchPhase::Began, finger.taps);
}

void TouchInput::Move(const BrowserTouch& touch) {
    auto found = fingers_.find(touch.identifier);
    if (found == fingers_.end())
        return;
    Finger& finger = found->second;
    finger.wandered =
        finger.wandered || glm::distance(touch.position, finger.down_at) > kTapDistance;
    if (touch.identifier == pointer_)
        input_->FeedPointerPosition(touch.position);
    Queue(finger.id, touch.position, engine::TouchPhase::Moved, finger.taps);
}

void TouchInput::Lift(const BrowserTouch& touch, bool cancelled, double now) {
    auto found = fingers_.find(touch.identifier);
    if (found == fingers_.end())
        return;
    // Copied because erase() ends the map entry's life, and erased here so that fingers_ holds
    // just the other fingers when the lone-finger test below runs.
    const Finger finger = found->second;
    fingers_.erase(found);
    Queue(finger.id, touch.position,
          cancelled ? engine::TouchPhase::Canceled : engine::TouchPhase::Ended, finger.taps);
    const bool tapped = !cancelled && !finger.wandered;
    // A drag or a cancelled touch leaves the last tap as it was, so it cannot be the first half of
    // a double tap.
    if (tapped) {
        last_tap_at_ = touch.position;
        last_tap_time_ = now;
    }
    if (touch.identifier != pointer_)
        return;
    // The release is fed even for a cancelled touch or with other fingers still down, so the
    // button pressed in Start() does not stay held.
    pointer_ = -1;
    input_->FeedPointerPosition(touch.position);
    input_->FeedPointerButton(0, false);
    // Only a lone finger clicks: one that another joined was a pinch or a turn.
    const bool alone = fingers_.empty();
    if (cancelled || !alone)
        return;
    const PointerTarget target = FindPointerTarget(*scenes_, touch.position, screen_);
    const void* control = ControlOf(target);
    // A field matches here too but has no button to click. An open tap needs both ends clear of
    // controls and uncovered, and a finger that did not wander; a button click allows wandering as
    // long as the lift is on the same button.
    if (control && control == pressed_control_ && target.button)
        target.button->Click();
    else if (!control && !pressed_control_ && tapped && !target.covered && !pressed_on_interface_ &&
             onOpenTap)
        onOpenTap(touch.position);
}

void TouchInput::Feed(const std::vector<BrowserTouch>& touches, glm::ivec2 screen, double now) {
    // Set before the loop, since Start() and Lift() look up what lies under a touch with this
    // size.
    screen_ = glm::vec2(screen);
    this_poll_.clear();
    for (const BrowserTouch& touch : touches) {
        switch (touch.kind) {
            case BrowserTouch::Kind::Start:
                Start(touch, now);
                break;
            case BrowserTouch::Kind::Move:
                Move(touch);
                break;
            case BrowserTouch::Kind::End:
                Lift(touch, false, now);
                break;
            case BrowserTouch::Kind::Cancel:
                Lift(touch, true, now);
                break;
        }
    }
    // Runs for an empty poll too, as pending_ may still hold phases left over for later frames.
    FeedInFrames(this_poll_, pending_, *input_);
}

}  // namespace app

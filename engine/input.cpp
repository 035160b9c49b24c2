/*
 * Collects fed touches, buttons and keys in staging lists and turns them into the state of one
 * frame. The Feed methods only append; BeginFrame ages the old touches, merges the staged ones,
 * clears last frame's edges and replays button and key events in the order they were fed. Readers
 * therefore see the same values for the whole frame, until the next BeginFrame.
 */
#include "engine/input.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

bool ValidButton(int button, int count) {
    return button >= 0 && button < count;
}

}  // namespace

const Touch& Input::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount()) {
        throw std::out_of_range("no touch at index " + std::to_string(index) + " (" +
                                std::to_string(TouchCount()) + " touches this frame)");
    }
    return touches_[static_cast<std::size_t>(index)];
}

// An unknown button reads as not held, while FeedPointerButton throws for it.
bool Input::GetPointer(int button) const {
    return ValidButton(button, kPointerButtons) && pointer_held_[static_cast<std::size_t>(button)];
}
bool Input::GetPointerDown(int button) const {
    return ValidButton(button, kPointerButtons) && pointer_down_[static_cast<std::size_t>(button)];
}
bool Input::GetPointerUp(int button) const {
    return ValidButton(button, kPointerButtons) && pointer_up_[static_cast<std::size_t>(button)];
}

void Input::FeedTouch(const Touch& touch) {
    staged_touches_.push_back(touch);
}

void Input::FeedPointerButton(int button, bool down) {
    if (!ValidButton(button, kPointerButtons)) {
        throw std::out_of_range("pointer button " + std::to_string(button) + " does not exist");
    }
    staged_buttons_.push_back({button, down});
}

void Input::FeedKey(KeyCode key, bool down) {
    staged_keys_.push_back({key, down});
}

void Input::AgeTouches() {
    // Ended and Canceled touches lasted their frame; the others are held still.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      return t.phase == TouchPhase::Ended ||
                                             t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (auto& touch : touches_) {
        touch.phase = TouchPhase::Stationary;
        touch.deltaPosition = glm::vec2(0.0f);
    }
}

void Input::BeginFrame() {
    // Ageing comes before the merge; otherwise a touch staged as Began would turn Stationary
    // before a controller saw it.
    AgeTouches();
    for (const auto& staged : staged_touches_) {
        // Each finger id has one entry, so a staged touch overwrites the held one, and the last
        // one fed for a finger wins.
        auto same = std::find_if(touches_.begin(), touches_.end(),
                                 [&](const Touch& t) { return t.fingerId == staged.fingerId; });
        if (same != touches_.end()) {
            *same = staged;
        } else {
            touches_.push_back(staged);
        }
    }
    staged_touches_.clear();

    pointer_position_ = staged_pointer_position_;
    pointer_down_.fill(false);
    pointer_up_.fill(false);
    for (const auto& event : staged_buttons_) {
        const auto b = static_cast<std::size_t>(event.button);
        if (event.down) {
            // A repeated press of a held button gives no new down edge.
            if (!pointer_held_[b])
                pointer_down_[b] = true;
        } else if (pointer_held_[b] || pointer_down_[b]) {
            // A press and release staged for the same frame set both edges: the press sets down
            // and held, the release then sets up and clears held, so GetPointerDown and
            // GetPointerUp are true while GetPointer is false.
            pointer_up_[b] = true;
        }
        pointer_held_[b] = event.down;
    }
    staged_buttons_.clear();

    down_.fill(false);
    up_.fill(false);
    for (const auto& event : staged_keys_) {
        const auto k = static_cast<std::size_t>(event.key);
        if (event.down) {
            if (!held_[k])
                down_[k] = true;
        } else if (held_[k] || down_[k]) {
            // A release counts only for a key that was held; a stray one leaves no up edge.
            up_[k] = true;
        }
        held_[k] = event.down;
    }
    staged_keys_.clear();
}

}  // namespace engine

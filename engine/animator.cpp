/*
 * Keeps a bounded history of fired triggers beside a duplicate-free list of pending ones; firing
 * updates both and then reports the event.
 */
#include "engine/animator.h"

#include <algorithm>

#include "engine/runtime.h"

namespace engine {

void Animator::SetTrigger(std::string_view name) {
    // After 65 triggers the history holds numbers 2 to 65, while fired_count_ is 65.
    if (fired_.size() == kHistory)
        fired_.erase(fired_.begin());
    fired_.emplace_back(name);
    ++fired_count_;
    if (!IsTriggerSet(name))
        set_.emplace_back(name);
    runtime().events().ReportTriggerFired(gameObject(), name);
}

void Animator::ResetTrigger(std::string_view name) {
    std::erase_if(set_, [&](const std::string& t) { return t == name; });
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return std::find(set_.begin(), set_.end(), name) != set_.end();
}

}  // namespace engine

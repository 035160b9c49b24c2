/*
 * Sorts one poll's touches into steps, queues them behind those still waiting, and feeds one step
 * per call.
 */
#include "app/desktop/touch_steps.h"

namespace app {

void FeedInFrames(const std::vector<engine::Touch>& poll,
                  std::deque<std::vector<engine::Touch>>& pending, engine::Input& input) {
    std::vector<std::vector<engine::Touch>> steps;
    for (const engine::Touch& touch : poll) {
        int last = -1;
        for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
            for (const engine::Touch& held : steps[static_cast<std::size_t>(i)])
                last = held.fingerId == touch.fingerId ? i : last;
        }
        // Only the finger's newest step is looked at, so Began, Moved, Moved, Ended become three
        // steps: Began, the last Moved, Ended.
        if (last >= 0 && touch.phase == engine::TouchPhase::Moved) {
            bool merged = false;
            for (engine::Touch& held : steps[static_cast<std::size_t>(last)]) {
                if (held.fingerId == touch.fingerId && held.phase == engine::TouchPhase::Moved) {
                    held.position = touch.position;
                    merged = true;
                }
            }
            if (merged)
                continue;
        }
        // One past the finger's last step, or step 0 for a finger not yet seen, so different
        // fingers can share a step.
        const auto at = static_cast<std::size_t>(last + 1);
        if (steps.size() <= at)
            steps.resize(at + 1);
        steps[at].push_back(touch);
    }
    for (auto& step : steps)
        pending.push_back(std::move(step));
    // An empty poll still lets one waiting step out.
    if (!pending.empty()) {
        for (const engine::Touch& touch : pending.front())
            input.FeedTouch(touch);
        pending.pop_front();
    }
}

}  // namespace app

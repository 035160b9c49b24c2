/*
 * Keeps the page index between 0 and the last page, storing a move before announcing it.
 */
#include "engine/ui/scroll_snap.h"

#include <algorithm>

namespace engine::ui {

void ScrollSnap::SetPageCount(int count) {
    page_count_ = std::max(count, 1);
    // Going from 5 pages to 3 while on page 4 lands on page 2, with no onPageChanged call.
    current_ = std::min(current_, page_count_ - 1);
}

void ScrollSnap::GoToScreen(int page) {
    const int target = std::clamp(page, 0, page_count_ - 1);
    if (target == current_)
        return;
    current_ = target;
    onPageChanged.Invoke(name(), "onPageChanged", current_);
}

}  // namespace engine::ui

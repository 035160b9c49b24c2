#pragma once
// ScrollSnap: a paged strip that snaps to whole pages (the intro screens, the side menu).
// Pages are numbered from 0; GoToScreen clamps to the pages there are and tells
// onPageChanged when the page changes.

#include "engine/component.h"
#include "engine/ui/event.h"

namespace engine::ui {

class ScrollSnap : public Component {
  public:
    void SetPageCount(int count);
    int PageCount() const { return page_count_; }
    int CurrentPage() const { return current_; }
    void GoToScreen(int page);
    void NextScreen() { GoToScreen(current_ + 1); }
    void PreviousScreen() { GoToScreen(current_ - 1); }

    Event<int> onPageChanged;

  private:
    int page_count_ = 1;
    int current_ = 0;
};

}  // namespace engine::ui

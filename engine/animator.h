#pragma once
// Animator: the model of an animation controller. Controllers fire triggers ("Show", "Hide");
// the model records the most recent ones in order (tests read them; the transcript hears
// every one through WorldEvents) and keeps the set of triggers not yet reset. The record is
// bounded (kHistory), so a menu opened ten thousand times keeps the same memory.
// No animation is played.

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace engine {

class Animator : public Component {
  public:
    // Records the trigger and reports it to WorldEvents.
    void SetTrigger(std::string_view name);
    // Clears a pending trigger (the record of fired triggers stays).
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    static constexpr std::size_t kHistory = 64;

    // The last kHistory triggers fired, oldest first.
    const std::vector<std::string>& Triggers() const { return fired_; }
    // How many triggers were fired in all.
    std::size_t FiredCount() const { return fired_count_; }
    // The most recent trigger, or "" when none was fired.
    std::string LastTrigger() const { return fired_.empty() ? std::string() : fired_.back(); }

  private:
    std::vector<std::string> fired_;
    std::vector<std::string> set_;
    std::size_t fired_count_ = 0;
};

}  // namespace engine

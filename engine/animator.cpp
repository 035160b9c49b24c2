#include "engine/animator.h"

#include <algorithm>
#include <cctype>

#include "engine/runtime.h"

namespace engine {

void Animator::SetTrigger(std::string_view name) {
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

namespace {

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool Animator::ShowsObject() const {
    for (auto it = fired_.rbegin(); it != fired_.rend(); ++it) {
        if (SameWord(*it, "show") || SameWord(*it, "open"))
            return true;
        if (SameWord(*it, "hide") || SameWord(*it, "close"))
            return false;
    }
    return !hiddenUntilShown;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return std::find(set_.begin(), set_.end(), name) != set_.end();
}

}  // namespace engine

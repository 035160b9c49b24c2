/*
 * Keeps a run's entries in a sorted set that can be asked by prefix or fragment, cutting each
 * query by the same rule as the entries so that the two still match.
 */
#include "app/scenario/seen_index.h"

namespace app {

std::string WithoutRandomT(std::string text) {
    for (std::size_t at = 0; (at = text.find("t=", at)) != std::string::npos; at += 2) {
        // Only a whole parameter name counts: in "?start=5" the "t=" follows an "r", so that value
        // stays.
        if (at == 0 || (text[at - 1] != '?' && text[at - 1] != '&'))
            continue;
        const std::size_t end = text.find_first_of("& \"", at + 2);
        text.erase(at + 2, (end == std::string::npos ? text.size() : end) - (at + 2));
    }
    return text;
}

void SeenIndex::Add(const std::string& entry) {
    recent_.push_back(entry);
    if (recent_.size() > 3)
        recent_.pop_front();
    distinct_.insert(WithoutRandomT(entry));
}

std::optional<std::string> SeenIndex::FirstStartingWith(const std::string& prefix) const {
    const std::string cut = WithoutRandomT(prefix);
    // In sorted order, the first entry not below the prefix starts with it if any entry does, so
    // one lookup settles the question.
    auto at = distinct_.lower_bound(cut);
    if (at != distinct_.end() && at->compare(0, cut.size(), cut) == 0)
        return *at;
    return std::nullopt;
}

bool SeenIndex::AnyStartsWith(const std::string& prefix) const {
    return FirstStartingWith(prefix).has_value();
}

std::optional<std::string> SeenIndex::FirstContaining(const std::string& fragment) const {
    const std::string cut = WithoutRandomT(fragment);
    for (const std::string& entry : distinct_) {
        if (entry.find(cut) != std::string::npos)
            return entry;
    }
    return std::nullopt;
}

}  // namespace app

#pragma once
// What a run has seen of one kind (request URLs, log lines, URLs opened, video calls), kept
// as the expectations ask about it: each distinct entry once, plus the last three for "found
// instead". The random "t" query value the app adds to its requests is cut from every entry
// ("...&t=0.4921" is kept as "...&t="), so a long run keeps one entry per distinct request,
// not one per request sent.

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace app {

class SeenIndex {
  public:
    void Add(const std::string& entry);

    // Whether an entry starts with `prefix` (its own "t" value cut likewise).
    bool AnyStartsWith(const std::string& prefix) const;
    std::optional<std::string> FirstStartingWith(const std::string& prefix) const;
    // The first entry (in sorted order) that holds `fragment`.
    std::optional<std::string> FirstContaining(const std::string& fragment) const;
    // The last three entries added, oldest first.
    std::vector<std::string> Recent() const { return {recent_.begin(), recent_.end()}; }
    std::size_t Distinct() const { return distinct_.size(); }

  private:
    std::set<std::string, std::less<>> distinct_;
    std::deque<std::string> recent_;
};

// "...?t=0.25&x=1" -> "...?t=&x=1": the value of every "t" query parameter removed.
std::string WithoutRandomT(std::string text);

}  // namespace app

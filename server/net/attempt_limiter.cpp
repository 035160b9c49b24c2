/*
 * Keeps times of failed attempts in three maps and turns them into a verdict on the next attempt.
 * RecordFailure appends the current time under each key, and Judge reads the counts without adding
 * to them, so a caller must report the outcome itself. One mutex guards the maps and the next
 * clean-up time.
 */
#include "server/net/attempt_limiter.h"

#include <algorithm>
#include <cmath>

namespace server {

AttemptLimiter::AttemptLimiter(Clock clock, AttemptLimits limits)
    : clock_(std::move(clock)), limits_(limits) {}

double AttemptLimiter::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pruning comes first, so a wait returned below is above 0. With limit 5 and 7 times left, the
// index is 2: once that third-oldest failure expires, 4 remain and one more fits.
double AttemptLimiter::WaitFor(Times& times, int limit, double now) const {
    while (!times.empty() && times.front() <= now - limits_.window_seconds)
        times.pop_front();
    if (static_cast<int>(times.size()) < limit)
        return 0;
    // The oldest failure that must leave the window before one more attempt fits.
    const double leaves =
        times[times.size() - static_cast<std::size_t>(limit)] + limits_.window_seconds;
    return leaves - now;
}

AttemptVerdict AttemptLimiter::Judge(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    Times& from_here = by_account_and_address_[account + "\n" + address];
    double wait = std::max(WaitFor(by_address_[address], limits_.per_address, now),
                           WaitFor(from_here, limits_.per_account_and_address, now));
    AttemptVerdict verdict;
    if (WaitFor(by_account_[account], limits_.per_account, now) > 0) {
        // WaitFor has already pruned this deque, so empty means no failure here within the window.
        if (from_here.empty())
            verdict.delay_seconds = limits_.account_delay_seconds;
        else
            wait = std::max(wait, from_here.back() + limits_.account_hold_seconds - now);
    }
    // Rounds up, so a wait of 12.3 becomes 13 and a refused caller is not told 0.
    verdict.wait_seconds = wait <= 0 ? 0 : std::max(1, static_cast<int>(std::ceil(wait)));
    if (verdict.wait_seconds > 0)
        verdict.delay_seconds = 0;
    return verdict;
}

void AttemptLimiter::RecordFailure(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    by_address_[address].push_back(now);
    by_account_and_address_[account + "\n" + address].push_back(now);
    by_account_[account].push_back(now);
    if (now >= next_forget_) {
        // Keys with nothing in the window go, so guessing with many names holds no memory.
        Forget(by_address_, now);
        Forget(by_account_and_address_, now);
        Forget(by_account_, now);
        next_forget_ = now + limits_.window_seconds;
    }
}

void AttemptLimiter::RecordSuccess(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    by_account_and_address_.erase(account + "\n" + address);
}

void AttemptLimiter::Forget(std::map<std::string, Times>& counts, double now) {
    const double window = limits_.window_seconds;
    // Times are appended in clock order, so the last is the newest. Empty entries come from Judge,
    // whose lookups create missing keys.
    std::erase_if(counts, [now, window](const auto& entry) {
        return entry.second.empty() || entry.second.back() <= now - window;
    });
}

}  // namespace server

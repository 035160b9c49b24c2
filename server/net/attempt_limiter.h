#pragma once
// Limits wrong guesses at logins and session checks, so a password or a session id cannot be
// found by trying fast. Failures are counted in a sliding window (a minute unless the owner's
// AttemptLimits say otherwise) under three keys:
//   - the client address:             at most per_address failures;
//   - the account and the address:    at most per_account_and_address;
//   - the account from anywhere:      at most per_account (a guesser spread over many hosts).
// While one of the first two is full, the next attempt is refused before its password is checked
// (the caller answers 429 with the seconds to wait). The account's own count never locks its
// owner out: while it is full, an address that has failed at the account within the window is
// refused until account_hold_seconds after its last failure, and an address with no failure
// there goes ahead after account_delay_seconds (the caller waits that long before checking),
// so guesses from many hosts are slowed and the right password from a clean address still
// signs in. Nothing locks for longer than the window after the last failure, and a guesser on
// one address cannot lock a reader on another out. A success clears the account-and-address
// count.
//
// Thread-safe: the server's handlers run on many threads.

#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>

namespace server {

// How many failures each key may gather within the window; the defaults are the account
// service's.
struct AttemptLimits {
    static constexpr int kNone = std::numeric_limits<int>::max();

    int per_address = 20;
    int per_account_and_address = 5;
    int per_account = 50;  // kNone: no limit for an account from anywhere
    double window_seconds = 60;
    double account_hold_seconds = 60;  // while the account's count is full, for failed hosts
    double account_delay_seconds = 1;  // while it is full, for hosts with no failure there
};

// What an attempt may do now: wait_seconds > 0 refuses it for that long; otherwise it goes
// ahead after delay_seconds.
struct AttemptVerdict {
    int wait_seconds = 0;
    double delay_seconds = 0;
};

class AttemptLimiter {
  public:
    static constexpr int kPerAddress = AttemptLimits{}.per_address;
    static constexpr int kPerAccountAndAddress = AttemptLimits{}.per_account_and_address;
    static constexpr int kPerAccount = AttemptLimits{}.per_account;

    using Clock = std::function<double()>;  // seconds, monotonic
    explicit AttemptLimiter(Clock clock = SteadySeconds, AttemptLimits limits = {});

    AttemptVerdict Judge(const std::string& account, const std::string& address);
    // 0 when an attempt for `account` from `address` may go ahead (perhaps after a delay),
    // else the whole seconds until it may (at least 1).
    int SecondsToWait(const std::string& account, const std::string& address) {
        return Judge(account, address).wait_seconds;
    }
    void RecordFailure(const std::string& account, const std::string& address);
    void RecordSuccess(const std::string& account, const std::string& address);

    static double SteadySeconds();

  private:
    using Times = std::deque<double>;
    // Seconds until `times` holds fewer than `limit` failures of the last window.
    double WaitFor(Times& times, int limit, double now) const;
    void Forget(std::map<std::string, Times>& counts, double now);

    Clock clock_;
    AttemptLimits limits_;
    std::mutex mutex_;
    std::map<std::string, Times> by_address_;
    std::map<std::string, Times> by_account_and_address_;
    std::map<std::string, Times> by_account_;
    double next_forget_ = 0;
};

}  // namespace server

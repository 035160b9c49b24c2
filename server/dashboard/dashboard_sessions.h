#pragma once
// Signed-in authors of the dashboard. A session is 32 random bytes (hex) handed to the
// browser in a cookie that is Secure, HttpOnly and SameSite=Strict; only its SHA-256 is kept,
// in memory, for 8 hours of idleness at most. Each session carries its own CSRF token, which
// every form and every state-changing request must send back. Before login, the login form's
// CSRF token is bound to a short-lived pre-session cookie the same way.
//
// Thread-safe: the dashboard's worker threads share one book.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "server/net/attempt_limiter.h"

namespace server {

class DashboardSessions {
  public:
    static constexpr std::chrono::hours kIdleLifetime{8};
    static constexpr std::chrono::minutes kLoginFormLifetime{30};

    // Where the lifetimes are measured: the steady clock, or a test's own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit DashboardSessions(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

    struct Session {
        std::string author;
        std::string csrf_token;
    };
    struct Opened {
        std::string id;  // the cookie's value
        std::string csrf_token;
    };

    // A new session for the author.
    Opened Open(const std::string& author);
    // The live session with this cookie value, renewed; nothing when unknown or expired.
    std::optional<Session> Find(const std::string& id);
    void Close(const std::string& id);

    // A pre-session for the login form: its cookie value and the form's token.
    Opened OpenLoginForm();
    // Whether the form's token belongs to the pre-session cookie (used once).
    bool TakeLoginForm(const std::string& id, const std::string& csrf_token);

    // Password guessing from one address: after kFailedLoginsAllowed failures within a sliding
    // kFailedLoginWindow (whatever names were tried), further attempts from it are refused
    // until the oldest has left the window. Other addresses go on.
    static constexpr int kFailedLoginsAllowed = 10;
    static constexpr std::chrono::minutes kFailedLoginWindow{10};
    // Whether a sign-in as `name` from `address` may be checked now.
    bool LoginAllowed(const std::string& name, const std::string& address);
    void NoteLogin(const std::string& name, const std::string& address, bool accepted);

  private:
    struct Entry {
        Session session;
        std::chrono::steady_clock::time_point expires;
    };
    void DropExpired(std::chrono::steady_clock::time_point now);

    Clock now_;
    std::mutex mutex_;
    std::map<std::string, Entry> sessions_;     // by SHA-256 of the id
    std::map<std::string, Entry> login_forms_;  // the same for pre-sessions
    AttemptLimiter failed_logins_{
        AttemptLimiter::SteadySeconds,
        {.per_address = kFailedLoginsAllowed,
         .per_account_and_address = kFailedLoginsAllowed,
         .per_account = AttemptLimits::kNone,
         .window_seconds = std::chrono::duration<double>(kFailedLoginWindow).count()}};
};

}  // namespace server

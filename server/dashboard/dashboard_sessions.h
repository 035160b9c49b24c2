#pragma once
// Signed-in authors of the dashboard. A session is 32 random bytes (hex) handed to the
// browser in a cookie that is Secure, HttpOnly and SameSite=Strict; only its SHA-256 is kept,
// in the record store's table "dashboard_sessions", for 8 hours of idleness at most (on the wall
// clock), so a restart signs nobody out and every instance on one shared database serves every
// signed-in author. Each session carries its own CSRF token, which every form and every
// state-changing request must send back: a hash of the session's id under a label of its own,
// so the store holds neither, and any instance derives it from the cookie. Before login, the
// login form's
// CSRF token is bound to a short-lived pre-session cookie the same way; each address keeps at
// most kLoginFormsPerAddress open forms (its oldest go first), so asking for forms from one
// address never ends another reader's open form.
//
// Login forms and the sign-in limits stay in the instance's memory: a form is asked for and sent
// back within minutes, and each instance counts the guesses it is sent.
//
// Thread-safe: the dashboard's worker threads share one book.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/net/attempt_limiter.h"
#include "server/store/database.h"

namespace server {

// The value of the cookie `name` in a Cookie header ("a=1; name=value"), "" when it has none.
std::string CookieValue(std::string_view header, std::string_view name);

class DashboardSessions {
  public:
    using Sleep = std::function<void(double seconds)>;
    static void RealSleep(double seconds);
    explicit DashboardSessions(AttemptLimiter::Clock clock = AttemptLimiter::SteadySeconds,
                               Sleep sleep = RealSleep);

    static constexpr std::chrono::hours kIdleLifetime{8};
    static constexpr std::chrono::minutes kLoginFormLifetime{30};

    // Where the login forms' lifetimes are measured: the steady clock, or a test's own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit DashboardSessions(Clock now) : DashboardSessions() { now_ = std::move(now); }

    // Signed-in sessions live in `database` (it outlives the book), their lifetimes measured in
    // seconds of the Unix epoch: the wall clock, or a test's own. Until this is called, Open,
    // Find and Close throw std::logic_error.
    using WallClock = std::function<std::int64_t()>;
    static std::int64_t UnixSeconds();
    void KeepSessionsIn(Database& database, WallClock now = UnixSeconds);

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

    // A pre-session for the login form asked for from `address`: its cookie value and the
    // form's token.
    static constexpr std::size_t kLoginFormsPerAddress = 32;
    Opened OpenLoginForm(const std::string& address);
    // Whether the form's token belongs to the pre-session cookie (used once).
    bool TakeLoginForm(const std::string& id, const std::string& csrf_token);

    // Password guessing: after kFailedLoginsAllowed failures from one address within a sliding
    // kFailedLoginWindow (whatever names were tried), further attempts from it are refused
    // until the oldest has left the window; other addresses go on. After kFailedLoginsPerAuthor
    // failures at one author from anywhere, an address that failed at that author waits a
    // minute after its last failure, and any other is slowed by a second: guessing from many
    // hosts is held back and the author still signs in from their own.
    static constexpr int kFailedLoginsAllowed = 10;
    static constexpr int kFailedLoginsPerAuthor = 20;
    static constexpr std::chrono::minutes kFailedLoginWindow{10};
    // Whether a sign-in as `name` from `address` may be checked now (after any delay, which
    // this call waits out).
    bool LoginAllowed(const std::string& name, const std::string& address);
    void NoteLogin(const std::string& name, const std::string& address, bool accepted);

  private:
    static std::string FormToken(const std::string& id);

    struct Entry {
        Session session;
        std::chrono::steady_clock::time_point expires;
        std::string address;  // login forms: where it was asked for
    };
    void DropExpired(std::chrono::steady_clock::time_point now);
    void DropLoginForm(const std::string& key);

    Database& Store() const;

    Clock now_ = std::chrono::steady_clock::now;
    Database* database_ = nullptr;
    WallClock wall_now_ = UnixSeconds;
    std::mutex mutex_;
    std::map<std::string, Entry> login_forms_;                         // by SHA-256 of the id
    std::map<std::string, std::deque<std::string>> forms_by_address_;  // their keys, oldest first
    AttemptLimiter failed_logins_;
    Sleep sleep_;
};

}  // namespace server

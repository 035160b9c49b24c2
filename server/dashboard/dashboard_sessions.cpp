/*
 * Keeps the dashboard's login forms, signed-in sessions and count of failed sign-ins. Login forms
 * live in memory under mutex_, in a map by hashed id and in lists by address that must change
 * together. Sessions live in a database table, so KeepSessionsIn has to run before Open, Find or
 * Close. A sign-in goes through OpenLoginForm, TakeLoginForm, LoginAllowed, NoteLogin and then
 * Open; later requests go through Find.
 */
#include "server/dashboard/dashboard_sessions.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "server/net/secrets.h"

namespace server {

namespace {

constexpr size_t kSecretBytes = 32;
// Login forms cost nothing to ask for: each address has its own bound, and the book as a whole
// one that only many addresses together reach (then the address holding the most gives way).
constexpr size_t kMaxLoginForms = 65536;

}  // namespace

// Returns the first match, and an empty string for an absent cookie as for an empty one. The '='
// test right after the name keeps "lumora_dashboard" from matching "lumora_dashboard_login=x",
// where the character at index 16 is '_'.
std::string CookieValue(std::string_view header, std::string_view name) {
    size_t at = 0;
    while (at < header.size()) {
        const size_t end = std::min(header.find(';', at), header.size());
        std::string_view pair = header.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        at = end + 1;
    }
    return "";
}

DashboardSessions::DashboardSessions(AttemptLimiter::Clock clock, Sleep sleep)
    : failed_logins_(std::move(clock),
                     {.per_address = kFailedLoginsAllowed,
                      .per_account_and_address = kFailedLoginsAllowed,
                      .per_account = kFailedLoginsPerAuthor,
                      .window_seconds = std::chrono::duration<double>(kFailedLoginWindow).count(),
                      .account_hold_seconds = 60,
                      .account_delay_seconds = 1}),
      sleep_(std::move(sleep)) {}

void DashboardSessions::RealSleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The caller holds mutex_. Forms go first, because the address lists hold only keys and are pruned
// by asking which keys still exist. Lists left empty are erased, so the map does not grow with
// every address ever seen.
void DashboardSessions::DropExpired(std::chrono::steady_clock::time_point now) {
    std::erase_if(login_forms_, [&](const auto& entry) { return entry.second.expires <= now; });
    for (auto it = forms_by_address_.begin(); it != forms_by_address_.end();) {
        std::erase_if(it->second,
                      [&](const std::string& key) { return !login_forms_.contains(key); });
        it = it->second.empty() ? forms_by_address_.erase(it) : std::next(it);
    }
}

// The caller holds mutex_. Both entries are looked up before anything is erased, since key may
// refer to a string inside the list or the map being changed and must not be read after that.
void DashboardSessions::DropLoginForm(const std::string& key) {
    const auto found = login_forms_.find(key);
    if (found == login_forms_.end())
        return;
    const auto mine = forms_by_address_.find(found->second.address);
    if (mine != forms_by_address_.end()) {
        std::erase(mine->second, key);
        if (mine->second.empty())
            forms_by_address_.erase(mine);
    }
    login_forms_.erase(found);
}

// A wait means refusal now; a delay means the attempt may go on after a pause. The pause blocks
// the calling thread, but mutex_ is not held, so other visitors' forms are not held up.
bool DashboardSessions::LoginAllowed(const std::string& name, const std::string& address) {
    const AttemptVerdict verdict = failed_logins_.Judge(name, address);
    if (verdict.wait_seconds > 0)
        return false;
    if (verdict.delay_seconds > 0)
        sleep_(verdict.delay_seconds);
    return true;
}

void DashboardSessions::NoteLogin(const std::string& name, const std::string& address,
                                  bool accepted) {
    if (accepted) {
        failed_logins_.RecordSuccess(name, address);
    } else {
        failed_logins_.RecordFailure(name, address);
    }
}

std::int64_t DashboardSessions::UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The table is created before database_ is set, so Store keeps throwing if creation fails. Rows
// from an earlier run are kept, and their sessions stay valid until they expire. Only a pointer is
// stored: the database must outlive this object.
void DashboardSessions::KeepSessionsIn(Database& database, WallClock now) {
    database.Exclusively([](SqlRunner& runner) {
        runner.Query(
            "CREATE TABLE IF NOT EXISTS dashboard_sessions (id_sha256 TEXT PRIMARY KEY,"
            " author TEXT NOT NULL, expires BIGINT NOT NULL)");
    });
    database_ = &database;
    wall_now_ = std::move(now);
}

Database& DashboardSessions::Store() const {
    if (database_ == nullptr) {
        throw std::logic_error("the dashboard's sessions have no store");
    }
    return *database_;
}

// Only the id's hash is stored, so the table's contents cannot be used as cookies. Expired rows
// are cleared in the same transaction, which keeps the table from growing without a separate
// cleanup.
DashboardSessions::Opened DashboardSessions::Open(const std::string& author) {
    const std::string id = RandomHex(kSecretBytes);
    Database& store = Store();
    const std::int64_t now = wall_now_();
    const std::int64_t lifetime = std::chrono::seconds(kIdleLifetime).count();
    store.InOneTransaction([&](SqlRunner& runner) {
        runner.Query("DELETE FROM dashboard_sessions WHERE expires <= ?1", {now});
        runner.Query(
            "INSERT INTO dashboard_sessions (id_sha256, author, expires) VALUES (?1, ?2, ?3)",
            {Sha256Hex(id), author, now + lifetime});
    });
    return {.id = id, .csrf_token = FormToken(id)};
}

// Derived from the id, so it needs no column and stays the same for the whole session. The prefix
// makes it differ from Sha256Hex(id), the key in the table.
std::string DashboardSessions::FormToken(const std::string& id) {
    return Sha256Hex("dashboard form token\n" + id);
}

std::optional<DashboardSessions::Session> DashboardSessions::Find(const std::string& id) {
    if (id.empty()) {
        return std::nullopt;
    }
    Database& store = Store();
    const std::int64_t now = wall_now_();
    const std::string key = Sha256Hex(id);
    const auto rows = store.Query(
        "SELECT author FROM dashboard_sessions WHERE id_sha256 = ?1 AND expires > ?2", {key, now});
    if (rows.empty()) {
        return std::nullopt;
    }
    // Each successful lookup moves the expiry to a full idle lifetime from now, so the row lapses
    // only after that long without a request.
    store.Query("UPDATE dashboard_sessions SET expires = ?1 WHERE id_sha256 = ?2",
                {now + std::chrono::seconds(kIdleLifetime).count(), key});
    return Session{.author = std::get<std::string>(rows[0][0]), .csrf_token = FormToken(id)};
}

void DashboardSessions::Close(const std::string& id) {
    Store().Query("DELETE FROM dashboard_sessions WHERE id_sha256 = ?1", {Sha256Hex(id)});
}

DashboardSessions::Opened DashboardSessions::OpenLoginForm(const std::string& address) {
    Opened opened{.id = RandomHex(kSecretBytes), .csrf_token = RandomHex(kSecretBytes)};
    const auto now = now_();
    std::lock_guard lock(mutex_);
    // Keys are appended, so the front is the address's oldest form. Dropping it may erase the
    // address's whole entry, which is why the list is looked up anew when the new key is added.
    if (const auto mine = forms_by_address_.find(address);
        mine != forms_by_address_.end() && mine->second.size() >= kLoginFormsPerAddress) {
        DropLoginForm(mine->second.front());
    }
    // Expired forms go first, and a live one is dropped only if that freed nothing. The address
    // map cannot be empty then, as each stored form is listed under its address.
    if (login_forms_.size() >= kMaxLoginForms) {
        DropExpired(now);
        if (login_forms_.size() >= kMaxLoginForms) {
            const auto busiest = std::max_element(
                forms_by_address_.begin(), forms_by_address_.end(),
                [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
            DropLoginForm(busiest->second.front());
        }
    }
    const std::string key = Sha256Hex(opened.id);
    login_forms_[key] = {{"", opened.csrf_token}, now + kLoginFormLifetime, address};
    forms_by_address_[address].push_back(key);
    return opened;
}

bool DashboardSessions::TakeLoginForm(const std::string& id, const std::string& csrf_token) {
    if (id.empty()) {
        return false;
    }
    const auto now = now_();
    std::lock_guard lock(mutex_);
    const auto found = login_forms_.find(Sha256Hex(id));
    if (found == login_forms_.end()) {
        return false;
    }
    const bool good =
        found->second.expires > now && SameSecret(found->second.session.csrf_token, csrf_token);
    // The form is spent whether or not the token was right, so each can be tried once; sending it
    // twice fails the second time.
    DropLoginForm(found->first);
    return good;
}

}  // namespace server

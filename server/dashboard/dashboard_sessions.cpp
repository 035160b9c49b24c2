#include "server/dashboard/dashboard_sessions.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "server/net/secrets.h"

namespace server {

namespace {

constexpr size_t kSecretBytes = 32;
// Login forms cost nothing to ask for: each address has its own bound, and the book as a whole
// one that only many addresses together reach (then the address holding the most gives way).
constexpr size_t kMaxLoginForms = 65536;

}  // namespace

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

void DashboardSessions::DropExpired(std::chrono::steady_clock::time_point now) {
    for (auto* book : {&sessions_, &login_forms_}) {
        std::erase_if(*book, [&](const auto& entry) { return entry.second.expires <= now; });
    }
    for (auto it = forms_by_address_.begin(); it != forms_by_address_.end();) {
        std::erase_if(it->second,
                      [&](const std::string& key) { return !login_forms_.contains(key); });
        it = it->second.empty() ? forms_by_address_.erase(it) : std::next(it);
    }
}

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

DashboardSessions::Opened DashboardSessions::Open(const std::string& author) {
    Opened opened{.id = RandomHex(kSecretBytes), .csrf_token = RandomHex(kSecretBytes)};
    const auto now = now_();
    std::lock_guard lock(mutex_);
    DropExpired(now);
    sessions_[Sha256Hex(opened.id)] = {{author, opened.csrf_token}, now + kIdleLifetime, ""};
    return opened;
}

std::optional<DashboardSessions::Session> DashboardSessions::Find(const std::string& id) {
    if (id.empty()) {
        return std::nullopt;
    }
    const auto now = now_();
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(Sha256Hex(id));
    if (found == sessions_.end() || found->second.expires <= now) {
        return std::nullopt;
    }
    found->second.expires = now + kIdleLifetime;
    return found->second.session;
}

void DashboardSessions::Close(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(Sha256Hex(id));
}

DashboardSessions::Opened DashboardSessions::OpenLoginForm(const std::string& address) {
    Opened opened{.id = RandomHex(kSecretBytes), .csrf_token = RandomHex(kSecretBytes)};
    const auto now = now_();
    std::lock_guard lock(mutex_);
    if (const auto mine = forms_by_address_.find(address);
        mine != forms_by_address_.end() && mine->second.size() >= kLoginFormsPerAddress) {
        DropLoginForm(mine->second.front());
    }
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
    DropLoginForm(found->first);
    return good;
}

}  // namespace server

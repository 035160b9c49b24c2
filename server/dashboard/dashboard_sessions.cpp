#include "server/dashboard/dashboard_sessions.h"

#include "server/net/secrets.h"

namespace server {

namespace {

constexpr size_t kSecretBytes = 32;
// Login forms cost nothing to ask for: keep the book bounded.
constexpr size_t kMaxLoginForms = 4096;

}  // namespace

void DashboardSessions::DropExpired(std::chrono::steady_clock::time_point now) {
    for (auto* book : {&sessions_, &login_forms_}) {
        std::erase_if(*book, [&](const auto& entry) { return entry.second.expires <= now; });
    }
}

bool DashboardSessions::LoginAllowed(const std::string& name, const std::string& address) {
    return failed_logins_.SecondsToWait(name, address) == 0;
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
    sessions_[Sha256Hex(opened.id)] = {{author, opened.csrf_token}, now + kIdleLifetime};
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

DashboardSessions::Opened DashboardSessions::OpenLoginForm() {
    Opened opened{.id = RandomHex(kSecretBytes), .csrf_token = RandomHex(kSecretBytes)};
    const auto now = now_();
    std::lock_guard lock(mutex_);
    DropExpired(now);
    if (login_forms_.size() >= kMaxLoginForms) {
        login_forms_.erase(login_forms_.begin());
    }
    login_forms_[Sha256Hex(opened.id)] = {{"", opened.csrf_token}, now + kLoginFormLifetime};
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
    login_forms_.erase(found);
    return good;
}

}  // namespace server

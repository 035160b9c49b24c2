#pragma once
// The tenant's subscriber accounts, read once from the content folder's "accounts.json":
//   {"accounts": [{"email": "...", "user_id": 1001, "salt": "<hex>", "iterations": 120000,
//                  "hash": "<hex>", "expires_in_days": 150}, ...]}
// The subscription's last day is today (local date, when asked) plus "expires_in_days", so a
// demo folder stays valid however long ago it was written; negative values are in the past.
//
// Not for: storing anything; passwords exist here only as their PBKDF2 hash.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts/password_hash.h"

namespace server {

struct Account {
    std::string email;  // compared without regard to ASCII letter case
    std::int64_t user_id = 0;
    PasswordHash password;
    int expires_in_days = 0;
};

class AccountBook {
  public:
    AccountBook() = default;
    // Reads the file; a missing file is an empty book, a malformed one throws.
    static AccountBook Load(const std::filesystem::path& file);

    // The account whose e-mail and password match, or nothing. Takes about as long for an
    // unknown e-mail as for a wrong password.
    std::optional<Account> Verify(const std::string& email, const std::string& password) const;

    std::optional<Account> FindByUserId(std::int64_t user_id) const;

  private:
    std::vector<Account> accounts_;
};

// ASCII letters lower-cased: e-mail addresses compare this way.
std::string Lowered(std::string text);

// "YYYYMMDD" of the local date `days_from_today` days from now: the "expires" text.
std::string ExpiryDateText(int days_from_today);

}  // namespace server

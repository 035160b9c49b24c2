/*
 * Parses the account list into memory in one pass and answers lookups by scanning it from the
 * front. Load fills a book that has no method to change it afterwards, and both lookups hand out
 * copies, so a caller keeps no reference into the book. Nothing rejects a repeated e-mail or user
 * id; the first entry in file order wins. The expiry is held as a day count and becomes a date
 * only when ExpiryDateText is called.
 */
#include "server/accounts/account_book.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace server {

namespace {

// A missing key or a wrong type throws a JSON exception, which Load rewraps with the file name.
// The iteration error below is a plain runtime_error and leaves Load unwrapped.
Account AccountFrom(const nlohmann::json& entry) {
    Account account;
    account.email = entry.at("email").get<std::string>();
    account.user_id = entry.at("user_id").get<std::int64_t>();
    account.password.salt_hex = entry.at("salt").get<std::string>();
    account.password.iterations = entry.at("iterations").get<int>();
    account.password.hash_hex = entry.at("hash").get<std::string>();
    account.expires_in_days = entry.at("expires_in_days").get<int>();
    // PasswordMatches refuses hashes under this minimum, so without the check such an account
    // would load but could never log in.
    if (account.password.iterations < kMinimumPasswordIterations) {
        throw std::runtime_error("account " + account.email + " has too few PBKDF2 iterations");
    }
    return account;
}

}  // namespace

std::string Lowered(std::string text) {
    // Taking each char as unsigned matters: std::tolower is undefined for negative values, which
    // UTF-8 bytes can give.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

AccountBook AccountBook::Load(const std::filesystem::path& file) {
    AccountBook book;
    std::ifstream in(file);
    if (!in) {
        return book;
    }
    try {
        const auto root = nlohmann::json::parse(in);
        for (const auto& entry : root.at("accounts")) {
            book.accounts_.push_back(AccountFrom(entry));
        }
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("malformed " + file.string() + ": " + error.what());
    }
    return book;
}

std::optional<Account> AccountBook::Verify(const std::string& email,
                                           const std::string& password) const {
    const std::string wanted = Lowered(email);
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [&](const Account& a) { return Lowered(a.email) == wanted; });
    if (found == accounts_.end()) {
        // Spend the same work as a real check so timing does not tell which e-mails exist.
        static const PasswordHash kDecoy = MakePasswordHash("decoy");
        PasswordMatches(password, kDecoy);
        return std::nullopt;
    }
    if (!PasswordMatches(password, found->password)) {
        return std::nullopt;
    }
    return *found;
}

std::optional<Account> AccountBook::FindByUserId(std::int64_t user_id) const {
    for (const Account& account : accounts_) {
        if (account.user_id == user_id) {
            return account;
        }
    }
    return std::nullopt;
}

std::string ExpiryDateText(int days_from_today) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Noon avoids daylight-saving edges when days are added by normalising the date.
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    // The day may run past the month's end. On 20 January of a non-leap year, 150 gives day 170,
    // which mktime turns into 19 June.
    local.tm_mday += days_from_today;
    // Makes mktime work out daylight saving for the resulting date instead of keeping today's
    // setting.
    local.tm_isdst = -1;
    std::mktime(&local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

}  // namespace server

/*
 * Holds the dashboard's authors in memory as a list of names with password hashes, and carries
 * that list to and from a JSON file. Load builds a book, Set changes it in memory only, and Save
 * must follow for the change to reach the file. Verify consults the loaded list alone, so a book
 * already in memory does not notice later edits to the file.
 */
#include "server/dashboard/author_book.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "server/net/secrets.h"

namespace server {

namespace {

// Counted in bytes, so five two-byte UTF-8 characters are enough; the message in Set repeats the
// number and must change with it.
constexpr size_t kMinimumPasswordLength = 10;

// Accepts bytes 0x21 to 0x7e, so a UTF-8 "é" (0xc3 0xa9) is refused.
bool IsGoodName(const std::string& name) {
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

AuthorBook AuthorBook::Load(const std::filesystem::path& file) {
    AuthorBook book;
    std::ifstream in(file);
    if (!in) {
        return book;
    }
    // at() and get() throw on a missing or mistyped field, so those end in the same catch as
    // broken JSON. Set's rules are not applied here; if a name appears twice, lookups find the
    // first entry.
    try {
        const auto root = nlohmann::json::parse(in);
        for (const auto& entry : root.at("authors")) {
            Author author;
            author.name = entry.at("name").get<std::string>();
            author.password.salt_hex = entry.at("salt").get<std::string>();
            author.password.iterations = entry.at("iterations").get<int>();
            author.password.hash_hex = entry.at("hash").get<std::string>();
            book.authors_.push_back(std::move(author));
        }
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("malformed " + file.string() + ": " + error.what());
    }
    return book;
}

void AuthorBook::Set(const std::string& name, const std::string& password) {
    if (!IsGoodName(name)) {
        throw std::invalid_argument(
            "an author's name is 1 to 64 printable characters without spaces");
    }
    if (password.size() < kMinimumPasswordLength) {
        throw std::invalid_argument("an author's password has at least 10 characters");
    }
    Author author{name, MakePasswordHash(password)};
    const auto found = std::find_if(authors_.begin(), authors_.end(),
                                    [&](const Author& a) { return a.name == name; });
    // Replacing in place keeps one entry per name, which the first-match search in Verify relies
    // on.
    if (found != authors_.end()) {
        *found = std::move(author);
    } else {
        authors_.push_back(std::move(author));
    }
}

void AuthorBook::Save(const std::filesystem::path& file) const {
    // Made an array explicitly so that an empty book is written as [] and not null.
    nlohmann::json entries = nlohmann::json::array();
    for (const Author& author : authors_) {
        entries.push_back({{"name", author.name},
                           {"salt", author.password.salt_hex},
                           {"iterations", author.password.iterations},
                           {"hash", author.password.hash_hex}});
    }
    WriteOwnerOnly(file, nlohmann::json{{"authors", entries}}.dump(2) + "\n");
}

bool AuthorBook::Verify(const std::string& name, const std::string& password) const {
    const auto found = std::find_if(authors_.begin(), authors_.end(),
                                    [&](const Author& a) { return a.name == name; });
    if (found == authors_.end()) {
        // Spend the same work on an unknown name.
        static const PasswordHash decoy = MakePasswordHash("not an author's password");
        // The result is dropped on purpose: even the decoy's own password must not sign in an
        // unknown name.
        PasswordMatches(password, decoy);
        return false;
    }
    return PasswordMatches(password, found->password);
}

}  // namespace server

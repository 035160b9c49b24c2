/*
 * Keeps login sessions as rows that hold the SHA-256 of the session id, not the id itself. Opening
 * draws a random id, stores its hash and returns the id; renewing hashes the id it is given and
 * looks for that row.
 */
#include "server/session_book.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace server {

namespace {

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xaf gives 10 and then 15, so "af".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

}  // namespace

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return Hex(digest, size);
}

std::string RandomHex(size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return Hex(bytes.data(), bytes.size());
}

SessionBook::SessionBook(Database& database) : database_(database) {}

std::string SessionBook::Open(std::int64_t user_id) {
    // 32 bytes make 64 hex characters. The caller must keep the returned id, since the row has
    // just its hash.
    const std::string id = RandomHex(32);
    const std::int64_t now = NowSeconds();
    database_.Query(
        "INSERT INTO sessions (id_sha256, user_id, created, last_seen) VALUES (?1, ?2, ?3, ?3)",
        {Sha256Hex(id), user_id, now});
    return id;
}

bool SessionBook::Renew(const std::string& session_id, std::int64_t user_id) {
    const std::int64_t now = NowSeconds();
    // Check and renewal are one statement, so the row cannot change in between. An unknown id, a
    // different user or a session idle longer than kIdleLifetime matches no row, and RETURNING
    // gives none; one idle for exactly that long is still renewed.
    const auto renewed = database_.Query(
        "UPDATE sessions SET last_seen = ?3 WHERE id_sha256 = ?1 AND user_id = ?2"
        " AND last_seen >= ?4 RETURNING user_id",
        {Sha256Hex(session_id), user_id, now, now - kIdleLifetime.count()});
    return !renewed.empty();
}

}  // namespace server

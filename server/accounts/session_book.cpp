/*
 * Keeps sessions as database rows keyed by the hash of their id, with Open inserting a row and
 * Renew testing and extending it in one statement.
 */
#include "server/accounts/session_book.h"

namespace server {

namespace {

// Wall-clock time, because the stored values must stay comparable after a restart and between
// server instances.
std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SessionBook::SessionBook(Database& database) : database_(database) {}

std::string SessionBook::Open(std::int64_t user_id) {
    const std::string id = RandomHex(32);
    const std::int64_t now = NowSeconds();
    database_.Query(
        "INSERT INTO sessions (id_sha256, user_id, created, last_seen) VALUES (?1, ?2, ?3, ?3)",
        {Sha256Hex(id), user_id, now});
    return id;
}

bool SessionBook::Renew(const std::string& session_id, std::int64_t user_id) {
    const std::int64_t now = NowSeconds();
    // One UPDATE both checks and renews, leaving no gap between the two. RETURNING yields a row
    // only on a match; ?4 is now minus 2,592,000 seconds (30 days).
    const auto renewed = database_.Query(
        "UPDATE sessions SET last_seen = ?3 WHERE id_sha256 = ?1 AND user_id = ?2"
        " AND last_seen >= ?4 RETURNING user_id",
        {Sha256Hex(session_id), user_id, now, now - kIdleLifetime.count()});
    return !renewed.empty();
}

}  // namespace server

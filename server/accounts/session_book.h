#pragma once
// Login sessions of the account service. A session id is 32 random bytes (RAND_bytes) as
// hex; only its SHA-256 is kept in the database, so the database never holds a usable session.
// A session lives while it is used: each successful check renews it for another
// kIdleLifetime. Sessions survive restarts of the server, and every instance on one
// PostgreSQL database knows the sessions the others opened.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "server/store/database.h"
// Ids are RandomHex, kept as Sha256Hex.
#include "server/net/secrets.h"

namespace server {

class SessionBook {
  public:
    static constexpr std::chrono::seconds kIdleLifetime{std::chrono::hours(24 * 30)};

    // `database` is migrated (OpenRecordsDatabase).
    explicit SessionBook(Database& database);

    // A fresh session for the user; returns its id (64 hex characters).
    std::string Open(std::int64_t user_id);

    // True when `session_id` is a live session of `user_id`; it is then renewed.
    bool Renew(const std::string& session_id, std::int64_t user_id);

  private:
    Database& database_;
};

}  // namespace server

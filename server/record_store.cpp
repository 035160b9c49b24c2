#include "server/record_store.h"

#include <ctime>

namespace server {

namespace {

// Table names are fixed here, never taken from a request.
const char* TableOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Usage:
            return "usage_reports";
        case RecordKind::Action:
            return "actions";
        case RecordKind::DeviceToken:
            return "device_tokens";
        case RecordKind::SignUp:
            return "sign_ups";
        case RecordKind::Registration:
            return "registrations";
        case RecordKind::Login:
            return "logins";
        case RecordKind::SessionCheck:
            return "session_checks";
    }
    return "actions";
}

std::string NowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

RecordStore::RecordStore(Database& database) : database_(database) {}

void RecordStore::Record(RecordKind kind, const nlohmann::json& values) {
    database_.Query(
        std::string("INSERT INTO ") + TableOf(kind) + " (at, request_values) VALUES (?1, ?2)",
        {NowUtc(), values.dump()});
}

std::vector<RecordedRow> RecordStore::Recorded(RecordKind kind) const {
    std::vector<RecordedRow> rows;
    for (const SqlRow& row : database_.Query(std::string("SELECT at, request_values FROM ") +
                                             TableOf(kind) + " ORDER BY id")) {
        rows.push_back({std::get<std::string>(row.at(0)),
                        nlohmann::json::parse(std::get<std::string>(row.at(1)))});
    }
    return rows;
}

}  // namespace server

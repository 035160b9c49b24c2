#include "server/record_store.h"

#include <array>
#include <ctime>

#include "server/dashboard/usage_rollup.h"

namespace server {

namespace {

// Table names are fixed here, never taken from a request.
const char* TableOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Scan:
            return "scans";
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

constexpr std::array kAllKinds = {
    RecordKind::Scan,   RecordKind::Usage,        RecordKind::Action, RecordKind::DeviceToken,
    RecordKind::SignUp, RecordKind::Registration, RecordKind::Login,  RecordKind::SessionCheck};

std::string UtcText(std::chrono::system_clock::time_point at) {
    const std::time_t now = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

RecordStore::RecordStore(Database& database) : database_(database) {
    for (const RecordKind kind : kAllKinds) {
        database_.ExecuteFixed(std::string("CREATE TABLE IF NOT EXISTS ") + TableOf(kind) +
                               " (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL,"
                               " request_values TEXT NOT NULL)");
    }
    rollup_ = std::make_unique<UsageRollup>(database_);
}

RecordStore::~RecordStore() = default;

void RecordStore::Record(RecordKind kind, const nlohmann::json& values) {
    RecordAt(kind, values, std::chrono::system_clock::now());
}

void RecordStore::RecordAt(RecordKind kind, const nlohmann::json& values,
                           std::chrono::system_clock::time_point at) {
    const std::string at_text = UtcText(at);
    database_.Query(
        std::string("INSERT INTO ") + TableOf(kind) + " (at, request_values) VALUES (?1, ?2)",
        {at_text, values.dump()});
    rollup_->Count(CountedEventOf(kind, values), at, at_text);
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

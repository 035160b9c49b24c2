#include "server/store/record_store.h"

#include <ctime>
#include <map>
#include <utility>
#include <vector>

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

std::string UtcText(std::chrono::system_clock::time_point at) {
    const std::time_t now = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A row's JSON text. A value that is not valid UTF-8 is kept with U+FFFD in place of the bad
// bytes, instead of the whole request failing.
std::string RowText(const nlohmann::json& values) {
    return values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

struct RecordStore::Handed {
    RecordKind kind;
    std::string row;
    CountedAt counted;
    std::promise<void> committed;

    Handed(RecordKind row_kind, const nlohmann::json& values,
           std::chrono::system_clock::time_point at)
        : kind(row_kind),
          row(RowText(values)),
          counted{CountedEventOf(row_kind, values), at, UtcText(at)} {}
};

void RecordStore::InsertAll(SqlRunner& runner, const std::vector<const Handed*>& rows) {
    std::map<RecordKind, std::vector<SqlValue>> by_table;
    std::vector<const CountedAt*> counted;
    for (const Handed* row : rows) {
        auto& values = by_table[row->kind];
        values.emplace_back(row->counted.at_text);
        values.emplace_back(row->row);
        counted.push_back(&row->counted);
    }
    for (const auto& [kind, values] : by_table) {
        InsertRows(runner,
                   std::string("INSERT INTO ") + TableOf(kind) + " (at, request_values) VALUES ", 2,
                   values);
    }
    CountAllForDashboard(runner, counted);
}

RecordStore::RecordStore(Database& database) : database_(database) {}

RecordStore::~RecordStore() = default;

void RecordStore::Record(RecordKind kind, const nlohmann::json& values) {
    RecordAt(kind, values, std::chrono::system_clock::now());
}

void RecordStore::RecordAt(RecordKind kind, const nlohmann::json& values,
                           std::chrono::system_clock::time_point at) {
    const Handed row(kind, values, at);
    try {
        database_.InOneTransaction(
            [&](SqlRunner& runner) { InsertAll(runner, std::vector<const Handed*>{&row}); });
    } catch (const std::exception& error) {
        throw ServiceUnavailable(std::string("records cannot be written: ") + error.what());
    }
}

void RecordStore::RecordInGroup(RecordKind kind, const nlohmann::json& values) {
    auto* node = new Node{.value = Handed(kind, values, std::chrono::system_clock::now())};
    std::future<void> committed = node->value.committed.get_future();
    handed_.Push(node);  // whoever commits next takes it, and answers it
    // The request that finds no commit under way commits everything handed so far, its own
    // row included; the others wait for that commit, and take over when it did not hold
    // their row (it was handed just after the taking).
    while (committed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (committing_.try_lock()) {
            for (int round = 0; round < kRoundsPerCommitter; ++round) {
                Node* batch = handed_.TakeAll();
                if (!batch) {
                    break;
                }
                while (batch) {
                    batch = WriteBatch(batch);
                }
            }
            committing_.unlock();
        } else {
            committed.wait_for(kTakeOverAfter);
        }
    }
    committed.get();  // throws what the batch threw
}

RecordStore::Node* RecordStore::WriteBatch(Node* first) {
    std::vector<const Handed*> rows;
    Node* end = first;
    for (; end && rows.size() < kBatchRows; end = end->next) {
        rows.push_back(&end->value);
    }
    std::exception_ptr failure;
    try {
        database_.InOneTransaction([&](SqlRunner& runner) { InsertAll(runner, rows); });
    } catch (const std::exception& error) {
        failure = std::make_exception_ptr(
            ServiceUnavailable(std::string("records cannot be written: ") + error.what()));
    }
    while (first != end) {
        Node* row = std::exchange(first, first->next);
        if (failure) {
            row->value.committed.set_exception(failure);
        } else {
            row->value.committed.set_value();
        }
        delete row;
    }
    return end;
}

std::vector<RecordedRow> RecordStore::Recorded(RecordKind kind) {
    std::vector<RecordedRow> rows;
    for (const SqlRow& row : database_.Query(std::string("SELECT at, request_values FROM ") +
                                             TableOf(kind) + " ORDER BY id")) {
        rows.push_back({std::get<std::string>(row.at(0)),
                        nlohmann::json::parse(std::get<std::string>(row.at(1)))});
    }
    return rows;
}

}  // namespace server

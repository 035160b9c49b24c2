#include "server/store/record_store.h"

#include <ctime>
#include <iostream>
#include <iterator>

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

// One row and its dashboard counters, inside the caller's transaction.
void InsertRow(SqlRunner& runner, RecordKind kind, const nlohmann::json& values,
               std::chrono::system_clock::time_point at) {
    const std::string at_text = UtcText(at);
    // A value that is not valid UTF-8 is kept with U+FFFD in place of the bad bytes,
    // instead of the whole request failing.
    const std::string row = values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    runner.Query(
        std::string("INSERT INTO ") + TableOf(kind) + " (at, request_values) VALUES (?1, ?2)",
        {at_text, row});
    CountForDashboard(runner, CountedEventOf(kind, values), at, at_text);
}

}  // namespace

RecordStore::RecordStore(Database& database)
    : database_(database), writer_([this] { RunWriter(); }) {}

RecordStore::~RecordStore() {
    {
        std::lock_guard lock(queue_mutex_);
        closing_ = true;
    }
    queue_changed_.notify_all();
    writer_.join();
    try {
        Flush();
    } catch (const std::exception& error) {
        std::cerr << "records: " << queued_.size()
                  << " queued rows could not be written: " << error.what() << "\n";
    }
}

void RecordStore::Record(RecordKind kind, const nlohmann::json& values) {
    RecordAt(kind, values, std::chrono::system_clock::now());
}

void RecordStore::RecordAt(RecordKind kind, const nlohmann::json& values,
                           std::chrono::system_clock::time_point at) {
    database_.InOneTransaction([&](SqlRunner& runner) { InsertRow(runner, kind, values, at); });
}

void RecordStore::RecordSoon(RecordKind kind, const nlohmann::json& values) {
    const auto now = std::chrono::system_clock::now();
    {
        std::lock_guard lock(queue_mutex_);
        if (queued_.size() < kMaxQueued) {
            queued_.push_back({kind, values, now});
            if (queued_.size() == 1 || queued_.size() >= kBatchRows) {
                queue_changed_.notify_all();
            }
            return;
        }
    }
    RecordAt(kind, values, now);
}

void RecordStore::WriteBatch(const std::vector<Queued>& batch) {
    database_.InOneTransaction([&](SqlRunner& runner) {
        for (const Queued& row : batch) {
            InsertRow(runner, row.kind, row.values, row.at);
        }
    });
}

void RecordStore::Flush() {
    std::lock_guard write(write_mutex_);
    std::vector<Queued> batch;
    {
        std::lock_guard lock(queue_mutex_);
        batch.swap(queued_);
    }
    if (batch.empty()) {
        return;
    }
    try {
        WriteBatch(batch);
    } catch (...) {
        // Kept, in order, for the next try.
        std::lock_guard lock(queue_mutex_);
        queued_.insert(queued_.begin(), std::make_move_iterator(batch.begin()),
                       std::make_move_iterator(batch.end()));
        throw;
    }
}

void RecordStore::RunWriter() {
    std::unique_lock lock(queue_mutex_);
    while (!closing_) {
        queue_changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
        // Let the batch fill for a moment, unless it is full or the store is closing.
        queue_changed_.wait_for(lock, kBatchWait,
                                [&] { return closing_ || queued_.size() >= kBatchRows; });
        if (closing_) {
            break;  // the destructor writes the rest
        }
        lock.unlock();
        try {
            Flush();
        } catch (...) {
            // The rows stay queued; the next round tries again.
        }
        lock.lock();
    }
}

std::vector<RecordedRow> RecordStore::Recorded(RecordKind kind) {
    Flush();
    std::vector<RecordedRow> rows;
    for (const SqlRow& row : database_.Query(std::string("SELECT at, request_values FROM ") +
                                             TableOf(kind) + " ORDER BY id")) {
        rows.push_back({std::get<std::string>(row.at(0)),
                        nlohmann::json::parse(std::get<std::string>(row.at(1)))});
    }
    return rows;
}

}  // namespace server

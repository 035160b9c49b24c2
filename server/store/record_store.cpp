/*
 * Writes recorded requests to the database, and for RecordInGroup chooses between a file journal
 * emptied by a background thread and a commit shared by the waiting requests. Rows are turned into
 * text before they are queued, and every write ends in InsertAll, inside a transaction its caller
 * opened. With a journal, the constructor reads back unmoved lines before it starts the mover;
 * after that, requests append to unmoved_ and the mover swaps that list out, both under
 * journal_mutex_. Without one, requests push nodes onto handed_, and whoever holds committing_
 * writes them and answers through their promises.
 */
#include "server/store/record_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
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
    // The indent of -1 puts the object on one line, and dump escapes newlines inside strings, so
    // the text holds no raw newline. The journal relies on that, since a newline ends its record.
    return values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

struct RecordStore::Handed {
    RecordKind kind;
    std::string row;
    CountedAt counted;
    std::int64_t seq = 0;  // its line in the scan journal

    Handed(RecordKind row_kind, const nlohmann::json& values,
           std::chrono::system_clock::time_point at)
        : kind(row_kind),
          row(RowText(values)),
          counted{CountedEventOf(row_kind, values), at, UtcText(at)} {}
};

struct RecordStore::Waiting {
    Handed handed;
    std::promise<void> committed;
};

// Flattens the rows into one value list per table, two values to a row, in the order they came. A
// scan, a login and another scan give scans four values and logins two, while all three go to the
// dashboard count. That count gets pointers into the rows, so they must outlive the call.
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

RecordStore::RecordStore(Database& database, std::filesystem::path scan_journal)
    : database_(database) {
    if (scan_journal.empty()) {
        return;
    }
    journal_ = std::make_unique<ScanJournal>(std::move(scan_journal));
    ReadJournal();
    mover_ = std::thread([this] { RunMover(); });
}

RecordStore::~RecordStore() {
    if (mover_.joinable()) {
        {
            // closing_ changes under the mutex so the mover cannot check it, miss the wake and
            // sleep on. The join then lets it make its last move while the members it uses still
            // exist.
            std::lock_guard lock(journal_mutex_);
            closing_ = true;
        }
        mover_wake_.notify_all();
        mover_.join();
    }
}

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
    // A journal line carries no kind and ReadJournal brings each back as a Scan, so with a journal
    // only scans may come through here.
    if (journal_) {
        RecordJournaled(Handed(kind, values, std::chrono::system_clock::now()));
        return;
    }
    auto* node =
        new Node{.value = Waiting{.handed = Handed(kind, values, std::chrono::system_clock::now()),
                                  .committed = {}}};
    // Taken before the push: from then on another thread may answer the node and delete it, so
    // this request must not touch it again.
    std::future<void> committed = node->value.committed.get_future();
    handed_.Push(node);  // whoever commits next takes it, and answers it
    // The request that finds no commit under way commits everything handed so far, its own
    // row included; the others wait for that commit, and take over when it did not hold
    // their row (it was handed just after the taking).
    while (committed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The previous holder answered everything it took before unlocking, so once the lock is
        // won this row is either answered already or still in handed_, where the first TakeAll
        // finds it.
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
            // Unlocking committing_ signals nobody, so the timeout is what lets a request whose
            // row was pushed after the holder's last TakeAll try for the lock itself.
            committed.wait_for(kTakeOverAfter);
        }
    }
    committed.get();  // throws what the batch threw
}

// Takes a prefix of the list: 1300 nodes are written as 512, 512 and 276 over three calls, the
// last returning null. The rows share one transaction and so its outcome, and one exception goes
// to every promise in the batch.
RecordStore::Node* RecordStore::WriteBatch(Node* first) {
    std::vector<const Handed*> rows;
    Node* end = first;
    for (; end && rows.size() < kBatchRows; end = end->next) {
        rows.push_back(&end->value.handed);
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
    if (kind == RecordKind::Scan) {
        Flush();
    }
    std::vector<RecordedRow> rows;
    for (const SqlRow& row : database_.Query(std::string("SELECT at, request_values FROM ") +
                                             TableOf(kind) + " ORDER BY id")) {
        rows.push_back({std::get<std::string>(row.at(0)),
                        nlohmann::json::parse(std::get<std::string>(row.at(1)))});
    }
    return rows;
}

void RecordStore::ReadJournal() {
    // Move records progress with a plain UPDATE, which would change nothing if this journal had no
    // row, so one is made here and an existing one is left alone.
    database_.Query(
        "INSERT INTO scan_journal_progress (journal, moved) VALUES (?1, 0)"
        " ON CONFLICT (journal) DO NOTHING",
        {journal_->Id()});
    const auto rows = database_.Query("SELECT moved FROM scan_journal_progress WHERE journal = ?1",
                                      {journal_->Id()});
    moved_seq_ = rows.empty() ? 0 : std::get<std::int64_t>(rows.at(0).at(0));
    // A rewritten journal can be empty while the database has moved up to 900. Numbering from the
    // file alone would restart at 1, and the next start would take those lines for moved ones; the
    // larger value makes the next scan 901.
    last_seq_ = std::max(moved_seq_, journal_->LastSeqFound());
    // What a stop left in the journal that the database lacks: moved first.
    for (ScanJournal::Line& line : journal_->Unmoved(moved_seq_)) {
        const auto values = nlohmann::json::parse(line.row, nullptr, false);
        if (values.is_discarded()) {
            continue;
        }
        Handed row(RecordKind::Scan, values, line.at);
        row.seq = line.seq;
        unmoved_.push_back(std::move(row));
    }
    flush_wanted_ = !unmoved_.empty();
}

void RecordStore::RecordJournaled(Handed row) {
    std::unique_lock lock(journal_mutex_);
    if (!failure_.empty()) {
        throw ServiceUnavailable("records cannot be written: " + failure_);
    }
    // The mutex is held across the append, so file order, seq order and the order of unmoved_
    // agree. last_seq_ advances only after a full append: if 42 fails, the next scan is tried as
    // 42.
    row.seq = last_seq_ + 1;
    if (!journal_->Append(row.seq, row.counted.at, row.row)) {
        throw ServiceUnavailable(std::string("scans cannot be journaled: ") + std::strerror(errno));
    }
    last_seq_ = row.seq;
    unmoved_.push_back(std::move(row));
    if (unmoved_.size() == 1 || unmoved_.size() == kBatchRows) {
        mover_wake_.notify_one();  // the first wakes an idle mover, a full batch goes at once
    }
}

void RecordStore::Flush() {
    if (!journal_) {
        return;
    }
    std::unique_lock lock(journal_mutex_);
    // Both are noted at the call, so scans arriving during the wait do not prolong it, and an
    // earlier refusal does not end it.
    const std::int64_t target = last_seq_;
    const std::uint64_t failures = failures_;
    flush_wanted_ = true;
    mover_wake_.notify_one();
    moved_.wait(lock, [&] { return moved_seq_ >= target || failures_ != failures || closing_; });
}

void RecordStore::Move(const std::vector<Handed>& rows) {
    std::vector<const Handed*> pointers;
    pointers.reserve(rows.size());
    for (const Handed& row : rows) {
        pointers.push_back(&row);
    }
    database_.InOneTransaction([&](SqlRunner& runner) {
        // 1300 rows go as [0, 512), [512, 1024) and [1024, 1300), all in the same transaction. The
        // rows must not be empty and must ascend by seq, as the last one becomes the progress
        // mark.
        for (std::size_t at = 0; at < pointers.size(); at += kBatchRows) {
            const auto end = pointers.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(pointers.size(), at + kBatchRows));
            InsertAll(runner, {pointers.begin() + static_cast<std::ptrdiff_t>(at), end});
        }
        runner.Execute("UPDATE scan_journal_progress SET moved = ?1 WHERE journal = ?2",
                       {rows.back().seq, journal_->Id()});
    });
}

void RecordStore::RewriteJournal() {
    std::vector<ScanJournal::Line> keep;
    keep.reserve(unmoved_.size());
    for (const Handed& row : unmoved_) {
        keep.push_back({row.seq, row.counted.at, row.row});
    }
    // When it cannot be rewritten it goes on growing; the next move tries again.
    journal_->Rewrite(keep);
}

void RecordStore::RunMover() {
    std::vector<Handed> moving;
    std::unique_lock lock(journal_mutex_);
    for (;;) {
        // A refusing database is tried again every kRetryEvery however many scans wait.
        const bool refusing = !failure_.empty();
        // An idle store sleeps until a scan comes; then the batch gathers for kMoveEvery.
        if (!refusing) {
            mover_wake_.wait(lock, [&] { return closing_ || flush_wanted_ || !unmoved_.empty(); });
        }
        mover_wake_.wait_for(lock, refusing ? kRetryEvery : kMoveEvery, [&] {
            return closing_ || flush_wanted_ || (!refusing && unmoved_.size() >= kBatchRows);
        });
        // Cleared before the move, so a Flush called while the transaction runs sets it again and
        // the next round starts without gathering.
        flush_wanted_ = false;
        if (unmoved_.empty()) {
            moved_.notify_all();
            if (closing_)
                return;
            continue;
        }
        moving.swap(unmoved_);
        lock.unlock();
        std::string refused;
        try {
            Move(moving);
        } catch (const std::exception& error) {
            refused = error.what();
            if (refused.empty())
                refused = "the database refused the transaction";
        }
        lock.lock();
        if (refused.empty()) {
            moved_seq_ = moving.back().seq;
            failure_.clear();
            moving.clear();
            if (journal_->Bytes() > kJournalBytes) {
                RewriteJournal();
            }
        } else {
            // Kept in the journal and in memory, in order, for the next try.
            ++failures_;
            failure_ = std::move(refused);
            // With 1 to 50 refused and 51 to 60 journaled meanwhile, the newer go behind the older
            // and the swap puts 1 to 60 back, so the last row still has the highest seq.
            std::move(unmoved_.begin(), unmoved_.end(), std::back_inserter(moving));
            unmoved_.swap(moving);
            moving.clear();
        }
        moved_.notify_all();
        if (closing_ && (unmoved_.empty() || !failure_.empty())) {
            return;  // what could not be moved stays in the journal for the next start
        }
    }
}

}  // namespace server

#pragma once
// An append-only file that keeps scans between their reply and their transaction: one line
// per scan, written with one write(2) before the scan is answered, so a scan is as safe once
// it is in the journal as a commit in SQLite's write-ahead log with synchronous=NORMAL (it
// survives the server being killed; an operating-system crash may lose the last lines, as it
// may lose the last commits). RecordStore moves the lines into the database in large
// transactions and notes in the same transaction how far it got, so that after a crash the
// lines past that point, and only those, are moved again.
//
//   ScanJournal journal("/var/lib/lumora/scans.journal");   // reads what a crash left
//   for (const ScanJournal::Line& line : journal.Unmoved(moved)) ...
//   journal.Append(seq, at, row_json);
//
// File: a first line "lumora-scan-journal <id>" (the id names the journal in the database's
// progress table), then "<seq> <milliseconds since 1970> <row JSON>\n" per scan. A last line
// without its newline was never acknowledged (the write did not finish): opening cuts it off.
//
// Not for: anything but scans; callers lock (one appender at a time).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

class ScanJournal {
  public:
    struct Line {
        std::int64_t seq = 0;
        std::chrono::system_clock::time_point at;
        std::string row;  // the row's JSON text
    };

    // Opens the journal at `file`, creating it (owner-only) with a fresh id when missing, and
    // reads the lines already in it. Throws std::runtime_error with the reason, also when
    // another server holds the journal.
    explicit ScanJournal(std::filesystem::path file);
    ~ScanJournal();
    ScanJournal(const ScanJournal&) = delete;
    ScanJournal& operator=(const ScanJournal&) = delete;

    const std::string& Id() const { return id_; }
    // The lines found at open whose seq is past `moved`, oldest first.
    std::vector<Line> Unmoved(std::int64_t moved) const;
    // The largest seq found at open (0 for none).
    std::int64_t LastSeqFound() const { return last_found_; }

    // Appends one line; false when the file did not take all of it (then nothing is left of
    // it in the file).
    bool Append(std::int64_t seq, std::chrono::system_clock::time_point at, const std::string& row);
    std::uint64_t Bytes() const { return bytes_; }
    // Starts the file again with only `keep` (the lines not yet moved): the rewritten file
    // replaces the old one at once (rename), so a crash leaves one or the other whole.
    bool Rewrite(const std::vector<Line>& keep);

  private:
    static std::string LineText(std::int64_t seq, std::chrono::system_clock::time_point at,
                                const std::string& row);
    void Read();
    void Open();  // after Read: the descriptor lines are appended through

    std::filesystem::path file_;
    int fd_ = -1;
    int lock_fd_ = -1;  // holds the journal for this server
    std::string id_;
    std::uint64_t bytes_ = 0;
    std::uint64_t whole_bytes_ = 0;  // of the whole lines found at open
    std::vector<Line> found_;
    std::int64_t last_found_ = 0;
};

}  // namespace server

#include "server/store/scan_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace server {

namespace {

constexpr std::string_view kHeader = "lumora-scan-journal ";

std::string FreshId() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        id.push_back(kHex[random() % 16]);
    }
    return id;
}

int OpenForAppend(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// Writes all of `parts`, retrying on a partial write; false on an error.
bool WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t wrote = ::writev(fd, parts, count);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto left = static_cast<std::size_t>(wrote);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

std::int64_t MillisOf(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// "<seq> <ms> " into `out`; returns its length.
std::size_t Prefix(char (&out)[48], std::int64_t seq, std::chrono::system_clock::time_point at) {
    const int length =
        std::snprintf(out, sizeof out, "%" PRId64 " %" PRId64 " ", seq, MillisOf(at));
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool ParseNumber(std::string_view& text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + text.size() || *end != ' ') {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

}  // namespace

ScanJournal::ScanJournal(std::filesystem::path file) : file_(std::move(file)) {
    // One server per journal: a second one would number its lines over the first's. The lock
    // is on a file of its own, as the journal itself is replaced when it is rewritten.
    const std::filesystem::path lock = file_.string() + ".lock";
    lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        const std::string reason = std::strerror(errno);
        if (lock_fd_ >= 0)
            ::close(lock_fd_);
        throw std::runtime_error("the scan journal " + file_.string() +
                                 " is in use by another server (" + reason + ")");
    }
    try {
        Read();
        Open();
    } catch (...) {
        if (fd_ >= 0)
            ::close(fd_);
        ::close(lock_fd_);
        throw;
    }
}

void ScanJournal::Open() {
    fd_ = OpenForAppend(file_);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the scan journal " + file_.string() + ": " +
                                 std::strerror(errno));
    }
    ::fchmod(fd_, 0600);
    struct stat status {};
    ::fstat(fd_, &status);
    bytes_ = static_cast<std::uint64_t>(status.st_size);
    if (!id_.empty() && bytes_ > whole_bytes_) {
        // A last line cut short: the next line must not run on from it.
        if (::ftruncate(fd_, static_cast<off_t>(whole_bytes_)) != 0) {
            throw std::runtime_error("cannot repair the scan journal " + file_.string() + ": " +
                                     std::strerror(errno));
        }
        bytes_ = whole_bytes_;
    }
    // A new journal, or one whose header never reached the file: start it over.
    if (id_.empty() && !Rewrite({})) {
        throw std::runtime_error("cannot write the scan journal " + file_.string() + ": " +
                                 std::strerror(errno));
    }
}

ScanJournal::~ScanJournal() {
    if (fd_ >= 0)
        ::close(fd_);
    ::close(lock_fd_);
}

void ScanJournal::Read() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // no line, or a last one that was never finished
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        whole_bytes_ = start;
        if (first) {
            first = false;
            if (line.substr(0, kHeader.size()) != kHeader) {
                return;  // not a journal of ours: nothing in it is read
            }
            id_ = std::string(line.substr(kHeader.size()));
            continue;
        }
        Line parsed;
        std::int64_t millis = 0;
        if (!ParseNumber(line, parsed.seq) || !ParseNumber(line, millis) || line.empty()) {
            continue;
        }
        parsed.at = std::chrono::system_clock::time_point(std::chrono::milliseconds(millis));
        parsed.row = std::string(line);
        last_found_ = std::max(last_found_, parsed.seq);
        found_.push_back(std::move(parsed));
    }
}

std::vector<ScanJournal::Line> ScanJournal::Unmoved(std::int64_t moved) const {
    std::vector<Line> lines;
    for (const Line& line : found_) {
        if (line.seq > moved)
            lines.push_back(line);
    }
    return lines;
}

bool ScanJournal::Append(std::int64_t seq, std::chrono::system_clock::time_point at,
                         const std::string& row) {
    char prefix[48];
    char newline = '\n';
    iovec parts[3] = {{prefix, Prefix(prefix, seq, at)},
                      {const_cast<char*>(row.data()), row.size()},
                      {&newline, 1}};
    const std::uint64_t size = parts[0].iov_len + parts[1].iov_len + 1;
    if (!WriteAll(fd_, parts, 3)) {
        // What did reach the file would be read as part of the next line: cut it off.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(bytes_));
        return false;
    }
    bytes_ += size;
    return true;
}

std::string ScanJournal::LineText(std::int64_t seq, std::chrono::system_clock::time_point at,
                                  const std::string& row) {
    char prefix[48];
    return std::string(prefix, Prefix(prefix, seq, at)) + row + "\n";
}

bool ScanJournal::Rewrite(const std::vector<Line>& keep) {
    if (id_.empty()) {
        id_ = FreshId();
    }
    std::string text = std::string(kHeader) + id_ + "\n";
    for (const Line& line : keep) {
        text += LineText(line.seq, line.at, line.row);
    }
    const std::filesystem::path fresh = file_.string() + ".new";
    // Appends go on through the descriptor the text was written with, so once the rename is
    // done no line can reach the replaced file.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    iovec whole{text.data(), text.size()};
    if (!WriteAll(fd, &whole, 1) || ::rename(fresh.c_str(), file_.c_str()) != 0) {
        ::close(fd);
        ::unlink(fresh.c_str());
        return false;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    bytes_ = text.size();
    return true;
}

}  // namespace server

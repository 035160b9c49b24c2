#include "server/net/file_reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "server/net/request_values.h"

namespace server {

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

// An open file and the one buffer its pieces pass through; closed with the reply.
struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor), buffer(kPieceBytes) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
    std::vector<char> buffer;
};

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

enum class RangeAsk { WholeFile, Part, Unsatisfiable };

struct RangeAnswer {
    RangeAsk ask = RangeAsk::WholeFile;
    ByteRange range;
};

std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// One "bytes=" range against a file of `size` bytes; anything we do not serve as a part
// (several ranges, another unit, bad numbers) is the whole file.
RangeAnswer ReadRange(std::string_view header, std::uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) {
        return {};
    }
    header.remove_prefix(kUnit.size());
    const auto dash = header.find('-');
    if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) {
        return {};
    }
    const std::string_view first_text = header.substr(0, dash);
    const std::string_view last_text = header.substr(dash + 1);
    if (first_text.empty()) {  // the last n bytes
        const auto count = Number(last_text);
        if (!count) {
            return {};
        }
        if (*count == 0 || size == 0) {
            return {RangeAsk::Unsatisfiable, {}};
        }
        const std::uint64_t length = std::min(*count, size);
        return {RangeAsk::Part, {size - length, length}};
    }
    const auto first = Number(first_text);
    const auto last =
        last_text.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : Number(last_text);
    if (!first || !last || *last < *first) {
        return {};
    }
    if (*first >= size) {
        return {RangeAsk::Unsatisfiable, {}};
    }
    const std::uint64_t end = std::min(*last, size - 1);
    return {RangeAsk::Part, {*first, end - *first + 1}};
}

std::string HttpDate(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

std::string EntityTag(const struct stat& info) {
    char text[64];
    const auto nanoseconds = static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                             static_cast<unsigned long long>(info.st_mtim.tv_nsec);
    std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(info.st_size),
                  nanoseconds);
    return text;
}

// Whether "If-Range" still names this file: a strong tag equal to ours, or our exact date.
bool IfRangeMatches(const std::string& if_range, const std::string& tag,
                    const std::string& last_modified) {
    if (if_range.empty()) {
        return true;
    }
    if (if_range.front() == '"') {
        return if_range == tag;
    }
    return if_range == last_modified;  // a weak tag ("W/...") never matches
}

}  // namespace

void ReplyWithFile(const httplib::Request& request, httplib::Response& response,
                   const std::filesystem::path& file, const char* content_type) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        ReplyBadRequest(response, 404, "no such file");
        return;
    }
    if (fd < 0) {
        // A file of the folder we cannot read is the operator's to fix: a 500 with the cause.
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    auto open = std::make_shared<OpenFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ReplyBadRequest(response, 404, "no such file");
        return;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string tag = EntityTag(info);
    const std::string last_modified = HttpDate(info.st_mtim.tv_sec);
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("ETag", tag);
    response.set_header("Last-Modified", last_modified);

    RangeAnswer answer;
    if (request.has_header("Range") &&
        IfRangeMatches(request.get_header_value("If-Range"), tag, last_modified)) {
        answer = ReadRange(request.get_header_value("Range"), size);
    }
    // The library would slice the reply again by the ranges it parsed; it knows neither
    // If-Range nor 416, so we answer ranges here and leave it none. (The request object is
    // the library's own, not a constant.)
    const_cast<httplib::Request&>(request).ranges.clear();

    if (answer.ask == RangeAsk::Unsatisfiable) {
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        ReplyBadRequest(response, 416, "range not satisfiable");
        return;
    }
    ByteRange range{0, size};
    response.status = 200;
    if (answer.ask == RangeAsk::Part) {
        range = answer.range;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.first + range.length - 1) +
                                                 "/" + std::to_string(size));
    }
    if (range.length == 0) {
        response.set_content("", content_type);
        return;
    }
    const std::uint64_t first = range.first;
    response.set_content_provider(
        static_cast<std::size_t>(range.length), content_type,
        [open, first](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t wanted = std::min(length, open->buffer.size());
            const ssize_t got =
                ::pread(open->fd, open->buffer.data(), wanted, static_cast<off_t>(first + offset));
            // A file that shrank under us ends the connection rather than the reply's length.
            return got > 0 && sink.write(open->buffer.data(), static_cast<std::size_t>(got));
        });
}

}  // namespace server

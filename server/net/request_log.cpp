/*
 * Builds log lines on the threads that answer requests and leaves the file writing to one writer
 * thread until shutdown. The hooks set by Install lead to Access and Error, which pass finished
 * lines to Hand; RunWriter takes them off the shared stack, writes them and frees them. The
 * counters handed_ and written_ let Flush tell when the writer has caught up. A thread-local start
 * time carries the moment of routing over to the access line, and a map under a mutex thins out
 * faults that repeat.
 */
#include "server/net/request_log.h"

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <utility>

#include "server/net/request_values.h"
#include "server/store/database.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Counted before escaping: 1024 bytes that all need %XX come out as 3072 characters, plus the
// "..." mark.
constexpr std::size_t kMaxTargetBytes = 1024;
// Bounds causes_, whose keys can be free text, so that ever-changing messages cannot grow it
// without end.
constexpr std::size_t kMaxCauses = 256;
constexpr int kRetryAfterSeconds = 1;
constexpr std::array<std::string_view, 5> kSecretKeys = {"password", "sessionID", "session_id",
                                                         "device_token", "token"};

// When the request this worker thread is answering reached the router; a worker answers
// one request at a time, from routing to the logger.
thread_local Clock::time_point routed_at{};

// The text has a fixed layout, which Error relies on when it cuts the date off at character 11.
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    // gmtime_r fills a struct of our own; several workers may format a time at once, and gmtime's
    // shared result would mix them up.
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t used = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + used, sizeof text - used, ".%03dZ", static_cast<int>(millis));
    return text;
}

// Printable ASCII stays, everything else (spaces and control bytes included) becomes %XX.
void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : text) {
        // A plain char may be signed; without the cast a byte such as 0xC3 could give a negative
        // index into kDigits.
        const auto byte = static_cast<unsigned char>(c);
        // The double quote is the one printable character escaped (%22). A percent sign passes, so
        // a %5F the client sent is still shown as %5F.
        if (byte > 0x20 && byte < 0x7f && c != '"') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0f]);
        }
    }
}

bool IsSecretKey(std::string_view key) {
    for (const auto secret : kSecretKeys) {
        if (key == secret) {
            return true;
        }
    }
    return false;
}

// The query with the values of secret keys hidden; keys are compared as the server reads
// them, so an encoded spelling of a secret key is hidden too.
std::string MaskedQuery(std::string_view query) {
    std::string out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        // Without an equals sign the whole pair is the key, and it is written as it came, having
        // no value to hide.
        const std::string_view key = pair.substr(0, equals);
        if (!out.empty()) {
            out.push_back('&');
        }
        // Only the comparison uses the decoded key; the line keeps the client's spelling:
        // "device%5Ftoken=abc&x=1" becomes "device%5Ftoken=[hidden]&x=1".
        if (equals != std::string_view::npos &&
            IsSecretKey(httplib::detail::decode_url(std::string(key), true))) {
            out.append(key).append("=[hidden]");
        } else {
            out.append(pair);
        }
        // The last pair needs its own case: npos + 1 wraps to 0, so the same query would be read
        // again forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return out;
}

// Null stands for a log that is switched off; Access and Error return early on it, so no line with
// a null file reaches the writer.
std::FILE* OpenLog(const std::filesystem::path& path) {
    if (path.empty()) {
        return nullptr;
    }
    if (path == "-") {
        return stderr;
    }
    // Mode "a" keeps earlier lines, and "e" closes the descriptor on exec so that child programs
    // do not inherit it.
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (!file) {
        throw std::runtime_error("cannot open the log file " + path.string() + ": " +
                                 std::strerror(errno));
    }
    return file;
}

void CloseLog(std::FILE* file) {
    // Standard error belongs to the process and both logs may share it, so it stays open.
    if (file && file != stderr) {
        std::fclose(file);
    }
}

// An exception_ptr can only be inspected by rethrowing it. Null and exceptions of other types give
// false.
bool IsUnavailable(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const ServiceUnavailable&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The result is both the text in the error line and the key under which Error groups repeats.
std::string CauseOf(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
    return "unknown";
}

}  // namespace

RequestLog::RequestLog(const Files& files, std::string private_prefix)
    : private_prefix_(std::move(private_prefix)) {
    access_ = OpenLog(files.access_file);
    try {
        error_ = OpenLog(files.error_file);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the file already opened is
        // closed here.
        CloseLog(access_);
        throw;
    }
    // Started last: the thread uses the files, and a throw after this point would destroy a
    // joinable thread, which ends the process.
    writer_ = std::thread([this] { RunWriter(); });
}

RequestLog::~RequestLog() {
    // Set before Wake, so that a writer roused from its wait finds it and makes its last round. No
    // other thread may still be logging by now.
    closing_ = true;
    lines_.Wake();
    writer_.join();
    // What a cause left out since its last line.
    for (const auto& [cause, counted] : causes_) {
        // With the writer joined, this thread can write to the file directly and read causes_
        // without the mutex.
        if (counted.left_out > 0 && error_) {
            std::fprintf(error_, "%s [%llu more like it since %s]\n", cause.c_str(),
                         static_cast<unsigned long long>(counted.left_out),
                         counted.window_start_text.c_str());
        }
    }
    CloseLog(access_);
    CloseLog(error_);
}

void RequestLog::Hand(std::FILE* file, std::string text) {
    // Counted before the push, so written_ cannot overtake handed_. The node now belongs to
    // RunWriter, which deletes it.
    handed_.fetch_add(1, std::memory_order_relaxed);
    lines_.Push(new HandoffStack<Line>::Node{.value = {file, std::move(text)}});
}

void RequestLog::RunWriter() {
    for (;;) {
        // Read before TakeAll: if it is true, the lines handed before closing are already on the
        // stack and this round takes them. Read afterwards, it could end the loop with lines left
        // behind.
        const bool last_round = closing_.load();
        std::uint64_t count = 0;
        for (auto* node = lines_.TakeAll(); node; ++count) {
            std::fwrite(node->value.text.data(), 1, node->value.text.size(), node->value.file);
            // exchange moves on to the next node before the old one is freed, so no freed memory
            // is read.
            delete std::exchange(node, node->next);
        }
        if (count > 0) {
            if (access_)
                std::fflush(access_);
            if (error_)
                std::fflush(error_);
            // Raised only after fflush, so that Flush does not return while lines still sit in the
            // stdio buffers.
            written_.fetch_add(count);
            written_.notify_all();
        }
        if (last_round)
            return;
        // Sleeps only after an empty round; after a full one it looks again at once for lines that
        // came in during the write.
        if (count == 0)
            lines_.WaitForWork();
    }
}

void RequestLog::Flush() {
    // A snapshot: lines handed after this are not waited for, so steady traffic cannot hold the
    // caller here.
    const std::uint64_t target = handed_.load();
    for (std::uint64_t now = written_.load(); now < target; now = written_.load()) {
        lines_.Wake();
        // Blocks only while written_ still equals `now`; a batch finished since the load lets it
        // return at once. The loop goes on because one batch may not reach the target.
        written_.wait(now);
    }
}

void RequestLog::Install(httplib::Server& http, httplib::Server::HandlerWithResponse before) {
    http.set_pre_routing_handler(
        [before = std::move(before)](const httplib::Request& request, httplib::Response& response) {
            // Taken before `before` runs, so its work counts in the logged time.
            routed_at = Clock::now();
            return before ? before(request, response) : httplib::Server::HandlerResponse::Unhandled;
        });
    // The hooks keep a bare `this`, so the log must outlive the server's serving.
    http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        Access(request, response);
    });
    http.set_exception_handler([this](const httplib::Request& request, httplib::Response& response,
                                      std::exception_ptr failure) {
        const std::string cause = CauseOf(failure);
        const bool unavailable = IsUnavailable(failure);
        const int status = unavailable ? 503 : 500;
        // Method, target and address differ from request to request, so the cause alone is passed
        // as the key; one outage met by many clients then counts as one fault.
        Error(std::to_string(status) + " " + request.method + " " + LoggedTarget(request) +
                  " from " + request.remote_addr + ": " + cause,
              cause);
        if (unavailable) {
            // Both replies carry fixed texts; the cause itself goes to the log and not to the
            // client.
            response.set_header("Retry-After", std::to_string(kRetryAfterSeconds));
            ReplyBadRequest(response, 503, "the server cannot keep records now; try again");
        } else {
            ReplyBadRequest(response, 500, "internal error");
        }
    });
}

std::string RequestLog::LoggedTarget(const httplib::Request& request) const {
    std::string_view target =
        request.target.empty() ? std::string_view(request.path) : std::string_view(request.target);
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    std::string shown(path);
    if (question != std::string_view::npos) {
        // An empty prefix would match every path, so it is ruled out first. The match is by
        // characters: "/account" also covers "/accounts".
        const bool is_private =
            !private_prefix_.empty() && request.path.rfind(private_prefix_, 0) == 0;
        shown.push_back('?');
        shown += is_private ? std::string("[hidden]") : MaskedQuery(target.substr(question + 1));
    }
    std::string out;
    AppendEscaped(out, std::string_view(shown).substr(0, kMaxTargetBytes));
    if (shown.size() > kMaxTargetBytes) {
        out += "...";
    }
    return out;
}

void RequestLog::Access(const httplib::Request& request, const httplib::Response& response) {
    if (!access_) {
        return;
    }
    // The header comes first because a reply fed by a content provider leaves response.body empty.
    std::string bytes = response.get_header_value("Content-Length");
    if (bytes.empty()) {
        bytes = std::to_string(response.body.size());
    }
    std::string took = "-";
    if (routed_at != Clock::time_point{}) {
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - routed_at).count();
        char text[32];
        std::snprintf(text, sizeof text, "%.2fms", ms);
        took = text;
        // Cleared so that a later request on this thread that fails before routing logs "-" and
        // not the time since this one.
        routed_at = Clock::time_point{};
    }
    std::string method;
    AppendEscaped(method, request.method);
    Hand(access_, UtcNow() + " " + request.remote_addr + " " + method + " " +
                      LoggedTarget(request) + " " + std::to_string(response.status) + " " + bytes +
                      " " + took + "\n");
}

void RequestLog::Error(std::string_view message, std::string_view cause) {
    if (!error_) {
        return;
    }
    const std::string now_text = UtcNow();
    std::string line = now_text + " ";
    // Line breaks become spaces, so one fault stays on one line.
    for (const char c : message) {
        line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    {
        const std::string key(cause.empty() ? message : cause);
        const auto now = Clock::now();
        std::lock_guard lock(causes_mutex_);
        // Only a new key pushes an entry out. The victim is the first in key order, not the
        // oldest, and its count goes with it.
        if (causes_.size() >= kMaxCauses && !causes_.contains(key)) {
            causes_.erase(causes_.begin());
        }
        Cause& counted = causes_[key];
        // An empty start text marks an entry that operator[] has just made, so a cause's first
        // fault is written at once.
        if (!counted.window_start_text.empty() && now - counted.window_start < kErrorWindow) {
            ++counted.left_out;
            return;
        }
        // Faults at 10:00:00.100, .300 and .900 write one line and leave out two; the next, at
        // 10:00:01.500, adds "[and 2 more like it since 10:00:00.100Z]".
        if (counted.left_out > 0) {
            line += " [and " + std::to_string(counted.left_out) + " more like it since " +
                    counted.window_start_text.substr(11) + "]";
        }
        // The new window starts at this line, not at a full clock second.
        counted = {now, now_text, 0};
    }
    line.push_back('\n');
    // The mutex is already released here; it guards only the counting.
    Hand(error_, std::move(line));
}

}  // namespace server

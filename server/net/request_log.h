#pragma once
// The server's access log and error log.
//
// Access log: one line per request, written when its reply has been sent:
//   2026-01-05T10:00:00.123Z 127.0.0.1 GET /AppAPIV6.17/get-marker-info.php?marker_name=x 200 812
//   0.41ms
// (time in UTC, client address, method, path with query as sent, status, body bytes, time
// taken; "-" for the time when the request never reached a route). Never written: the values
// of secret query keys ("password", "sessionID", "session_id", "device_token", "token"; shown
// as "[hidden]"), any query under the account service's prefix, and no request body at all,
// so the account service's form values stay out. Bytes outside printable ASCII are written
// as %XX, so a request cannot forge lines; very long targets are cut. Keys are compared once
// percent-decoded, so "device%5Ftoken" is hidden as "device_token" is.
//
// Error log: one line per fault, with its cause: a request that ended in an exception (the
// reply is then a 500 "internal error", or a 503 with Retry-After when the records database
// is down: ServiceUnavailable), and whatever the owner reports through Error(). A cause that
// keeps failing (a database outage) writes one line a second: the first fault of the second
// as it happens, and with the next one the count of those left out ("[and 812 more like it
// since 10:00:00.123Z]").
//
// Lines are handed to a writer thread without a lock on the request path; Flush waits until
// every line handed so far is written.
//
//   RequestLog log({.access_file = data / "access.log", .error_file = "-"}, "/account");
//   log.Install(http);                     // "-" is standard error
//
// Files are opened for appending; an empty path leaves that log unwritten. Thread-safe.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "server/net/handoff_stack.h"

namespace server {

class RequestLog {
  public:
    struct Files {
        std::filesystem::path access_file;  // "" = none, "-" = standard error
        std::filesystem::path error_file;   // "" = none, "-" = standard error
    };

    // Queries of paths under `private_prefix` are never written. Throws std::runtime_error
    // when a log file cannot be opened.
    RequestLog(const Files& files, std::string private_prefix);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Logs every request of `http`; exceptions of its handlers become a 500 and an error line.
    // `before` (optional) runs first for every request, as the library's pre-routing handler
    // (which the log itself needs and a server has only one of).
    void Install(httplib::Server& http, httplib::Server::HandlerWithResponse before = nullptr);

    // One line on the error log; `cause` (default: the message) groups the faults that are
    // written at most once a second.
    void Error(std::string_view message, std::string_view cause = {});
    // Returns once every line handed so far is in its file.
    void Flush();

    // The request's path and query as the logs write them.
    std::string LoggedTarget(const httplib::Request& request) const;

    static constexpr std::chrono::seconds kErrorWindow{1};

  private:
    struct Line {
        std::FILE* file = nullptr;
        std::string text;
    };
    struct Cause {
        std::chrono::steady_clock::time_point window_start;
        std::string window_start_text;
        std::uint64_t left_out = 0;
    };

    void Access(const httplib::Request& request, const httplib::Response& response);
    void Hand(std::FILE* file, std::string text);
    void RunWriter();

    std::string private_prefix_;
    std::FILE* access_ = nullptr;
    std::FILE* error_ = nullptr;
    HandoffStack<Line> lines_;
    std::atomic<std::uint64_t> handed_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<bool> closing_{false};
    std::mutex causes_mutex_;  // the error path only
    std::map<std::string, Cause, std::less<>> causes_;
    std::thread writer_;
};

}  // namespace server

#pragma once
// One HTTP exchange as the app sees it: a copyable handle to state shared with the web client
// that runs it. A routine sends a request through platform::Web and `co_await`s the handle;
// when it resumes (on the main thread, in a later frame) the result is final.
//
// Not for: building requests (use Web::Get / PostForm / Download) or reading results before
// IsDone() (they are empty then). Results are errors as values: nothing here throws.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Ordered name/value pairs: request headers and form fields keep the order they were given in.
using NameValues = std::vector<std::pair<std::string, std::string>>;

enum class WebMethod { Get, PostForm };

// The most a reply body may hold, by what it is for. A larger one fails the request (one error
// text, nothing kept): a server cannot make the app hold or log more than the kind allows.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;          // JSON and text
inline constexpr std::size_t kMaxBundleBytes = std::size_t{256} << 20;       // 3D bundles
inline constexpr std::size_t kMaxDatabaseFileBytes = std::size_t{64} << 20;  // DAT or XML
inline constexpr std::size_t kMaxPictureBytes = std::size_t{16} << 20;       // thumbnails

// The state a client fills in; shared by every copy of a WebRequest. Only the web client
// that created it writes it.
struct WebRequestState {
    int id = 0;  // unique per client, in sending order
    WebMethod method = WebMethod::Get;
    std::string url{};  // as sent: bytes not allowed in a URL already percent-encoded
    NameValues headers{};
    NameValues form{};                    // PostForm only
    std::filesystem::path download_to{};  // Download only; empty otherwise
    std::size_t max_body_bytes = kMaxReplyBytes;

    bool done = false;
    bool transport_failed = false;
    bool timed_out = false;  // a transport failure because a deadline passed
    bool disposed = false;
    int status = 0;  // 0 until a reply, and for transport failures
    std::string error{};
    std::string body{};  // empty for downloads (the body went to the file)
    double progress = 0.0;
};

class WebRequest {
  public:
    WebRequest() = default;
    explicit WebRequest(std::shared_ptr<WebRequestState> state) : state_(std::move(state)) {}

    // True once the exchange has finished, successfully or not. Lets a routine co_await it.
    bool IsDone() const { return state_ && state_->done; }
    // Transport failure (no reply, refused, TLS, truncated) or an HTTP status of 400 and above.
    bool Failed() const {
        return state_ && state_->done && (state_->transport_failed || state_->status >= 400);
    }
    bool TransportFailed() const { return state_ && state_->transport_failed; }
    // A transport failure because the exchange took too long (connect, total or rate floor).
    bool TimedOut() const { return state_ && state_->timed_out; }
    // HTTP status of the final reply; 0 for transport failures and while in flight.
    int Status() const { return state_ ? state_->status : 0; }
    // Readable reason of a failure: libcurl's message for transport failures, the status
    // line ("HTTP/1.1 404 Not Found") for statuses of 400 and above; "" on success.
    const std::string& Error() const;
    // Reply body as text (also for failed statuses: the server's error page). Empty for
    // downloads, whose body is in the file.
    const std::string& Text() const;
    std::span<const std::byte> Bytes() const;
    // Download progress 0..1; exactly 1 after a successful exchange.
    double Progress() const { return state_ ? state_->progress : 0.0; }
    const std::string& Url() const;
    WebMethod Method() const { return state_ ? state_->method : WebMethod::Get; }
    int Id() const { return state_ ? state_->id : 0; }
    bool IsValid() const { return state_ != nullptr; }

    // The caller is done with it: frees the body now. A request still in flight is
    // abandoned: its client stops the transfer and it never completes.
    void Dispose();

    const WebRequestState* State() const { return state_.get(); }

  private:
    std::shared_ptr<WebRequestState> state_;
};

}  // namespace platform

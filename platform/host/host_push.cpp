/*
 * A worker thread holds one streaming request open, cuts its bytes into events and queues the
 * parsed messages; the main thread empties the queues in Pump and raises them. The queues and the
 * stopping, connected and heard flags are shared under mutex_, while buffer_ stays with the
 * worker. When a stream ends, Run waits and opens the next, until the destructor sets the stop
 * flag.
 */
#include "platform/host/host_push.h"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

#include "engine/log.h"
#include "engine/text.h"
#include "platform/push_wire.h"

namespace platform {

namespace {

constexpr double kFirstRetrySeconds = 1.0;
constexpr double kLastRetrySeconds = 60.0;
// The server writes a comment every 15 s: three missed ones mean the stream is gone.
constexpr long kSilentSeconds = 45;

}  // namespace

HostPush::HostPush(HostPushOptions options)
    : options_(std::move(options)), token_(LoadOrMakePushToken(options_.data_dir)) {
    // Started in the body, when token_, the mutex and the queues that Run uses are already built.
    worker_ = std::thread([this] { Run(); });
}

HostPush::~HostPush() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The lock is released before the join because the worker needs it to see stopping_: the
    // notify wakes a waiting worker, and a running transfer aborts at its next progress call.
    stop_requested_.notify_all();
    worker_.join();
}

bool HostPush::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void HostPush::Pump() {
    if (!token_raised_ && token_received_.Count() > 0) {
        token_raised_ = true;
        token_received_.Raise(kSender, token_);
    }
    std::deque<PushMessage> due;
    std::deque<std::string> notes;
    {
        // Swapped out under the lock but raised after it, so a handler may call Connected()
        // without deadlocking on this non-recursive mutex.
        std::lock_guard lock(mutex_);
        due.swap(arrived_);
        notes.swap(notes_);
    }
    for (const std::string& note : notes) {
        engine::Log(note);
    }
    for (const PushMessage& message : due) {
        message_received_.Raise(message);
    }
}

std::optional<PushMessage> HostPush::ParseEvent(const std::string& data) {
    return ParsePushEvent(data);
}

// With "event: a\ndata: 1\n\ndata: 2" the blank line is found at 16, one event {"a", "1"} is
// returned, and 18 bytes are erased, leaving "data: 2".
std::vector<HostPush::StreamEvent> HostPush::TakeEvents(std::string& buffer) {
    std::vector<StreamEvent> events;
    size_t begin = 0;
    for (size_t end = buffer.find("\n\n"); end != std::string::npos;
         end = buffer.find("\n\n", begin)) {
        const std::string_view block = std::string_view(buffer).substr(begin, end - begin);
        begin = end + 2;
        StreamEvent event{"message", ""};
        size_t at = 0;
        while (at <= block.size()) {
            // The last line has no newline, so npos is clamped to the block's size; `at` then
            // passes it and ends the loop.
            const size_t line_end = std::min(block.find('\n', at), block.size());
            const std::string_view line = block.substr(at, line_end - at);
            if (line.starts_with("event:")) {
                const size_t name_at = line.find_first_not_of(' ', 6);
                event.name = name_at == std::string_view::npos ? "" : line.substr(name_at);
            } else if (line.starts_with("data:")) {
                event.data += line.substr(line.size() > 5 && line[5] == ' ' ? 6 : 5);
            }
            at = line_end + 1;
        }
        events.push_back(std::move(event));
    }
    // Erased only once the loop is done, since the blocks are views into `buffer`.
    buffer.erase(0, begin);
    return events;
}

void HostPush::OnStreamBytes(const char* data, size_t size) {
    buffer_.append(data, size);
    for (StreamEvent& event : TakeEvents(buffer_)) {
        if (event.name != "message" || event.data.empty()) {
            continue;  // a keep-alive comment
        }
        std::lock_guard lock(mutex_);
        if (auto message = ParseEvent(event.data)) {
            arrived_.push_back(std::move(*message));
        } else {
            notes_.push_back("Push: a message that is not readable was dropped");
        }
    }
}

bool HostPush::OpenStream() {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return false;
    }
    const std::string url = options_.push_url + "stream?token=" + token_;
    const auto on_body = +[](char* data, size_t size, size_t count, void* user) -> size_t {
        auto& self = *static_cast<HostPush*>(user);
        {
            // Released before OnStreamBytes, which locks the same mutex.
            std::lock_guard lock(self.mutex_);
            self.connected_ = true;
            self.heard_ = true;
        }
        self.OnStreamBytes(data, size * count);
        // Whole events are already taken out, so this measures one unfinished event; returning 0
        // for a non-empty chunk makes libcurl abort the transfer.
        return self.buffer_.size() > kMaxEventBytes ? 0 : size * count;
    };
    const auto on_progress =
        +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto& self = *static_cast<HostPush*>(user);
        std::lock_guard lock(self.mutex_);
        return self.stopping_ ? 1 : 0;
    };
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kSilentSeconds);
    // A status of 400 or above fails before its body reaches on_body, so a refused stream does not
    // count as heard.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Half an event left by a dropped stream must not be joined to the new one's first bytes.
    buffer_.clear();
    {
        std::lock_guard lock(mutex_);
        heard_ = false;
    }
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    std::lock_guard lock(mutex_);
    connected_ = false;
    // An abort asked for by the destructor is not noted as a failure.
    if (!stopping_ && result != CURLE_OK) {
        notes_.push_back(std::string("Push: the message stream failed: ") +
                         curl_easy_strerror(result));
    }
    return heard_;
}

void HostPush::WaitBeforeRetry(double seconds) {
    std::unique_lock lock(mutex_);
    // The predicate also catches a stop set before the wait began.
    stop_requested_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return stopping_; });
}

void HostPush::Run() {
    double retry = kFirstRetrySeconds;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        // A stream that was heard from starts the back-off again.
        if (OpenStream()) {
            retry = kFirstRetrySeconds;
        }
        WaitBeforeRetry(retry);
        // Refused streams wait 1, 2, 4, 8, 16, 32, then 60 s, as 64 is capped.
        retry = std::min(retry * 2.0, kLastRetrySeconds);
    }
}

}  // namespace platform

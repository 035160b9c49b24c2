/*
 * Gives blocking reads and seeks over a video fetched by HTTP, keeping a bounded read-ahead in
 * memory. Read and Size start a transfer when there is none, and FillUntil drives libcurl until
 * enough bytes are buffered, the body ends, or an error or cancel stops it. OnBody fills the
 * buffer and pauses the transfer when it is full; Consume empties it and advances position_, the
 * file offset of the next byte to hand out. Seek either reads past a short gap or drops the
 * connection, so that the next transfer asks for a range from the new position. Once error_ is set
 * it is not cleared, and later reads and seeks fail.
 */
#include "platform/host/http_video_source.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/host/transport_policy.h"

namespace platform {
namespace {

constexpr int kPollMilliseconds = 50;  // how soon a blocked read notices a cancel

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

// The name must be given in lower case, as just the line's letters are folded: "Content-Length: 5"
// matches "content-length". The colon has to follow the name directly, so a longer header with the
// same beginning does not match.
bool HeaderIs(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return false;
    }
    return true;
}

// Reads the leading digits and ignores what follows, so "100-199/1000" gives 100. Text with no
// number, such as the "*" of an unknown total, gives -1.
std::int64_t ParseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : -1;
}

}  // namespace

// No connection is made here. The cancel flag is held by reference and must outlive this object.
HttpVideoSource::HttpVideoSource(std::string url, VideoSourceOptions options,
                                 const std::atomic<bool>& cancelled)
    : url_(std::move(url)), options_(std::move(options)), cancelled_(cancelled) {
    StartCurlOnce();
    multi_ = curl_multi_init();
    if (!multi_)
        throw std::runtime_error("libcurl could not create a transfer set");
}

HttpVideoSource::~HttpVideoSource() {
    EndTransfer();
    curl_multi_cleanup(multi_);
}

// Returns what is buffered, up to size, so a short count is normal and does not mean the end.
// FillUntil also succeeds when the body is over; the count is then 0, which marks the end. A
// failure gives -1.
int HttpVideoSource::Read(std::uint8_t* into, int size) {
    if (!error_.empty())
        return -1;
    if (size <= 0)
        return 0;
    if (!easy_)
        StartTransfer();
    if (!FillUntil(1))
        return -1;
    const std::size_t count = std::min(Buffered(), static_cast<std::size_t>(size));
    std::memcpy(into, buffer_.data() + consumed_, count);
    Consume(count);
    return static_cast<int>(count);
}

bool HttpVideoSource::Seek(std::int64_t offset) {
    if (offset < 0)
        return false;
    if (!error_.empty())
        return false;
    const std::int64_t ahead = offset - position_;
    // A short step forward keeps the connection: from position 1000 to 5000, 4000 bytes are read
    // and dropped if skip_ahead_bytes allows that many. A step back or a longer one needs a new
    // transfer.
    if (easy_ && ahead >= 0 && ahead <= options_.skip_ahead_bytes) {
        while (position_ < offset) {
            // FillUntil returns true at the end of the body with nothing buffered, so the second
            // test is what stops the loop there.
            if (Buffered() == 0 && (!FillUntil(1) || Buffered() == 0))
                break;
            Consume(std::min(Buffered(), static_cast<std::size_t>(offset - position_)));
        }
        if (position_ == offset)
            return true;
        if (!error_.empty())
            return false;
    }
    // The server is not asked yet, so true here does not prove that the offset exists; the next
    // Read sends the range and finds out.
    EndTransfer();
    position_ = offset;
    return true;
}

std::int64_t HttpVideoSource::Size() {
    if (size_ < 0 && error_.empty()) {
        if (!easy_)
            StartTransfer();
        // The size is known once CheckReply has run, which happens at the first body bytes or at
        // the end of the transfer. Asking for one more byte brings that about, and bytes that
        // arrive stay buffered for the next Read. The result stays -1 if the server named no size.
        while (!reply_checked_ && !transfer_done_ && FillUntil(Buffered() + 1)) {
        }
    }
    return size_;
}

void HttpVideoSource::Consume(std::size_t bytes) {
    consumed_ += bytes;
    position_ += static_cast<std::int64_t>(bytes);
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        // Used bytes stay at the front until they exceed the read-ahead, so the rest is not moved
        // down after each small read.
        consumed_ = 0;
    } else if (consumed_ > options_.read_ahead_bytes) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
}

void HttpVideoSource::StartTransfer() {
    easy_ = curl_easy_init();
    if (!easy_)
        throw std::runtime_error("libcurl could not create a transfer");
    buffer_.clear();
    consumed_ = 0;
    skip_ = 0;
    transfer_done_ = false;
    paused_ = false;
    reply_checked_ = false;
    status_line_.clear();
    // Back to -1, so that numbers from the previous reply cannot pass the check on this one.
    content_length_ = range_start_ = range_total_ = -1;
    error_buffer_[0] = '\0';
    ApplyTransportPolicy(easy_, options_.ca_file, FollowRedirects::HttpsOnly);
    SetCurlOption(easy_, CURLOPT_URL, url_.c_str());
    SetCurlOption(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    // Bytes arrive in pieces no larger than the read-ahead, so the bound holds.
    const std::size_t piece = std::clamp<std::size_t>(options_.read_ahead_bytes, 1024, 512 * 1024);
    SetCurlOption(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(piece));
    SetCurlOption(easy_, CURLOPT_WRITEFUNCTION, &HttpVideoSource::OnBody);
    SetCurlOption(easy_, CURLOPT_WRITEDATA, static_cast<void*>(this));
    SetCurlOption(easy_, CURLOPT_HEADERFUNCTION, &HttpVideoSource::OnHeader);
    SetCurlOption(easy_, CURLOPT_HEADERDATA, static_cast<void*>(this));
    // The range is open-ended and sent from position 0 too; at position 100 it reads "bytes=100-".
    const std::string range = "Range: bytes=" + std::to_string(position_) + "-";
    headers_ = curl_slist_append(nullptr, range.c_str());
    SetCurlOption(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_multi_add_handle(multi_, easy_);
}

// Detaches the handle before cleaning it up, and frees the header list once no handle uses it.
// Unread bytes are dropped but position_ stays, so a new transfer can go on from there. Calling it
// with no transfer is harmless.
void HttpVideoSource::EndTransfer() {
    if (easy_) {
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (headers_) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
    buffer_.clear();
    consumed_ = 0;
}

// True means no error, not that the bytes are there: callers must look at Buffered, since the body
// may have ended first. A transfer must have been started, and wanted should not exceed
// read_ahead_bytes, because a paused transfer is let go only below that bound.
bool HttpVideoSource::FillUntil(std::size_t wanted) {
    while (error_.empty() && Buffered() < wanted && !transfer_done_) {
        if (cancelled_.load()) {
            error_ = "cancelled";
            break;
        }
        if (paused_ && Buffered() < options_.read_ahead_bytes) {
            // Cleared before the call, because curl_easy_pause may deliver the held bytes at once
            // through OnBody, which can set it again.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE)
                Finish(message->data.result);
        }
        // Tested again so that bytes just received are returned without a wait.
        if (error_.empty() && Buffered() < wanted && !transfer_done_)
            curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
    }
    return error_.empty();
}

void HttpVideoSource::Finish(CURLcode result) {
    transfer_done_ = true;
    // An error from CheckReply or a cancel says more than the write error libcurl reports as a
    // result.
    if (!error_.empty())
        return;
    if (result != CURLE_OK) {
        error_ = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(result);
        return;
    }
    // A reply with no body never reaches OnBody, so its status is checked here.
    CheckReply();
}

// Judges the reply once per transfer, before any of its bytes are consumed, so position_ is still
// the offset that was asked for. A 206 must start exactly there, or the bytes handed out would
// come from the wrong place in the file.
bool HttpVideoSource::CheckReply() {
    if (reply_checked_)
        return error_.empty();
    reply_checked_ = true;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status == 206 && range_start_ == position_) {
        size_ = range_total_;
        return true;
    }
    if (status == 200) {
        skip_ = position_;  // the whole file again: read past what lies before the position
        size_ = content_length_;
        return true;
    }
    error_ = status_line_.empty() ? "HTTP " + std::to_string(status) : status_line_;
    if (status == 206)
        error_ += " (a range other than the one asked for)";
    return false;
}

size_t HttpVideoSource::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<HttpVideoSource*>(user);
    std::size_t bytes = size * count;
    if (!self->CheckReply())
        return 0;  // libcurl ends the transfer
    // Must come before skip_ is touched: the same piece is delivered again later, and its skipped
    // bytes would be counted twice.
    if (self->Buffered() >= self->options_.read_ahead_bytes) {
        self->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl hands the same bytes again after the pause
    }
    // With 300 bytes to skip and pieces of 200, the first piece is dropped whole, and the second
    // loses 100 bytes and keeps 100.
    if (self->skip_ > 0) {
        const std::size_t skipped = std::min(bytes, static_cast<std::size_t>(self->skip_));
        self->skip_ -= static_cast<std::int64_t>(skipped);
        data += skipped;
        bytes -= skipped;
    }
    self->buffer_.append(data, bytes);
    // The full piece is reported, skipped bytes included, since libcurl takes any smaller count as
    // a failure.
    return size * count;
}

size_t HttpVideoSource::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<HttpVideoSource*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line = TrimLine(std::string_view(data, bytes));
    if (line.starts_with("HTTP/")) {  // a new reply (after a redirect): forget the last one
        self->status_line_ = std::string(line);
        self->content_length_ = self->range_start_ = self->range_total_ = -1;
    } else if (HeaderIs(line, "content-length")) {
        self->content_length_ = ParseNumber(line.substr(line.find(':') + 1));
    } else if (HeaderIs(line, "content-range")) {
        // "bytes 100-199/1000"
        const std::string_view value = line.substr(line.find(':') + 1);
        // That sample gives a start of 100 and a total of 1000. A value lacking either mark leaves
        // both at -1, which CheckReply refuses for a 206.
        const std::size_t unit = value.find("bytes ");
        const std::size_t slash = value.find('/');
        if (unit != std::string_view::npos && slash != std::string_view::npos) {
            self->range_start_ = ParseNumber(value.substr(unit + 6));
            self->range_total_ = ParseNumber(value.substr(slash + 1));
        }
    }
    return bytes;
}

}  // namespace platform

/*
 * Runs web requests over one libcurl multi handle that moves forward each time Pump is called.
 * Begin wraps a request's state in a Transfer, sets up an easy handle for it and adds that to the
 * set; during curl_multi_perform the callbacks fill the body in memory or the ".part" file of a
 * download. Complete turns libcurl's result into a status or an error, then has Remove free the
 * transfer before Finish is called. The map transfers_ owns what libcurl points at, so a handle
 * must leave the multi set before its Transfer is destroyed.
 */
#include "platform/host/host_web.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/durable_file.h"
#include "platform/host/transport_policy.h"

namespace platform {

// Holds what one request needs while it runs. libcurl keeps raw pointers to this object, its error
// buffer and its header list, so it lives behind a unique_ptr and must neither move nor die while
// its easy handle is in the multi set.
struct HostWeb::Transfer {
    std::shared_ptr<WebRequestState> state;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    int fd = -1;  // downloads: the ".part" file
    std::filesystem::path part_path;
    std::string status_line;  // of the last reply (after redirects)
    // Set by OnBody before it refuses a piece; Complete prefers it to libcurl's own text.
    std::string write_error;
    std::size_t received = 0;
    char error_buffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (fd >= 0)
            close(fd);
        if (headers)
            curl_slist_free_all(headers);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

namespace {

// write may take fewer bytes than offered, so the loop goes on from where the last call stopped,
// and a call interrupted by a signal is repeated. On false, errno still holds the cause for the
// caller's message.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// The body size the reply announced, or -1.
curl_off_t AnnouncedLength(CURL* easy) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

}  // namespace

// Refuses a piece before storing it if it would pass the limit: with a limit of 100 and 90 bytes
// received, a piece of 20 is more than the 10 left. The inner min keeps the unsigned subtraction
// from wrapping. The announced length is looked up while nothing has been received yet, so an
// oversized reply fails on its first piece.
size_t HostWeb::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::size_t limit = transfer->state->max_body_bytes;
    const curl_off_t announced = transfer->received == 0 ? AnnouncedLength(transfer->easy) : -1;
    if (bytes > limit - std::min(limit, transfer->received) ||
        (announced >= 0 && static_cast<std::uintmax_t>(announced) > limit)) {
        transfer->write_error = TooLargeError(limit);
        return 0;  // libcurl ends the transfer with a write error
    }
    transfer->received += bytes;
    if (transfer->fd >= 0) {
        if (!WriteAll(transfer->fd, data, bytes)) {
            transfer->write_error =
                "cannot write " + transfer->part_path.string() + ": " + std::strerror(errno);
            return 0;  // libcurl ends the transfer with a write error
        }
        return bytes;
    }
    transfer->state->body.append(data, bytes);
    return bytes;
}

// Redirect replies pass through here too, so a later status line replaces the earlier one. The
// data has no terminating null, hence the length test before memcmp.
size_t HostWeb::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        transfer->status_line = TrimLineEnd(std::string(data, bytes));
    }
    return bytes;
}

int HostWeb::OnProgress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t,
                        curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // The total is 0 until the reply announces a length; progress then keeps its last value.
    if (download_total > 0) {
        const double fraction =
            static_cast<double>(download_now) / static_cast<double>(download_total);
        transfer->state->progress = fraction > 1.0 ? 1.0 : fraction;
    }
    return 0;
}

HostWeb::HostWeb(HostWebOptions options) : options_(std::move(options)) {
    StartCurlOnce();
    multi_ = curl_multi_init();
    if (!multi_)
        throw std::runtime_error("libcurl could not create a transfer set");
}

// Requests still in flight end here without being finished: their handles are detached, their
// ".part" files deleted. Clearing the map then cleans up the easy handles, which has to come
// before the multi handle goes.
HostWeb::~HostWeb() {
    for (auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi_, easy);
        if (!transfer->part_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(transfer->part_path, ignored);
        }
    }
    transfers_.clear();
    curl_multi_cleanup(multi_);
}

// Sends nothing yet: the transfer starts to move in the next Pump. If the ".part" file cannot be
// created, the state is queued in failed_early_, so the caller learns of it from Pump and not
// inside this call.
void HostWeb::Begin(std::shared_ptr<WebRequestState> state) {
    auto transfer = std::make_unique<Transfer>();
    transfer->state = std::move(state);
    WebRequestState& request = *transfer->state;
    if (!request.download_to.empty()) {
        transfer->part_path = request.download_to;
        transfer->part_path += ".part";
        transfer->fd =
            open(transfer->part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (transfer->fd < 0) {
            request.transport_failed = true;
            request.error =
                "cannot create " + transfer->part_path.string() + ": " + std::strerror(errno);
            failed_early_.push_back(transfer->state);
            return;
        }
    }
    transfer->easy = curl_easy_init();
    if (!transfer->easy)
        throw std::runtime_error("libcurl could not create a transfer");
    Configure(*transfer);
    // The handle is copied out first because the move empties the local pointer. The Transfer
    // itself stays at its address, so the pointers Configure gave to libcurl remain valid.
    CURL* easy = transfer->easy;
    transfers_.emplace(easy, std::move(transfer));
    curl_multi_add_handle(multi_, easy);
}

// Sets the easy handle up before it joins the multi set. The transport policy goes first, so that
// the time limits set below it take the place of any it has set.
void HostWeb::Configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    const WebRequestState& request = *transfer.state;
    SetCurlOption(easy, CURLOPT_URL, request.url.c_str());
    SetCurlOption(easy, CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    SetCurlOption(easy, CURLOPT_ERRORBUFFER, transfer.error_buffer);
    const FollowRedirects follow =
        request.method == WebMethod::PostForm ? FollowRedirects::No : FollowRedirects::HttpsOnly;
    ApplyTransportPolicy(easy, options_.ca_file, follow);
    // The deadlines by kind, over the policy's stall rule: every request must be whole within
    // a total deadline scaled to its size class (a reply's is reply_deadline_seconds), and a
    // download must keep a floor rate too.
    const std::size_t beyond_reply =
        request.max_body_bytes > kMaxReplyBytes ? request.max_body_bytes : 0;
    // The whole limit counts, not just the part above kMaxReplyBytes. With the default options, a
    // larger-class limit of 100 MiB gives 60 + 200 = 260 seconds. The max keeps a rate of zero
    // from dividing by zero.
    const long deadline =
        options_.reply_deadline_seconds +
        static_cast<long>(beyond_reply / static_cast<std::size_t>(
                                             std::max(1L, options_.deadline_bytes_per_second)));
    SetCurlOption(easy, CURLOPT_TIMEOUT, deadline);
    if (!request.download_to.empty()) {
        SetCurlOption(easy, CURLOPT_LOW_SPEED_LIMIT, options_.download_floor_bytes_per_second);
        SetCurlOption(easy, CURLOPT_LOW_SPEED_TIME, options_.download_floor_seconds);
    }
    SetCurlOption(easy, CURLOPT_BUFFERSIZE, options_.receive_buffer_bytes);
    SetCurlOption(easy, CURLOPT_WRITEFUNCTION, &HostWeb::OnBody);
    SetCurlOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    SetCurlOption(easy, CURLOPT_HEADERFUNCTION, &HostWeb::OnHeader);
    SetCurlOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    SetCurlOption(easy, CURLOPT_XFERINFOFUNCTION, &HostWeb::OnProgress);
    SetCurlOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    // libcurl leaves the progress callback uncalled unless this is switched to 0.
    SetCurlOption(easy, CURLOPT_NOPROGRESS, 0L);

    for (const auto& [name, value] : request.headers) {
        // libcurl reads "Name:" with nothing after it as an order to leave that header out;
        // "Name;" is its form for sending a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer.headers = curl_slist_append(transfer.headers, line.c_str());
    }
    if (request.method == WebMethod::PostForm) {
        const std::string body = EncodeForm(request.form);
        // The size goes in before the body, since libcurl uses it to know how much to copy. The
        // copying option is needed because body is a local that is gone when the transfer runs.
        SetCurlOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        SetCurlOption(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // Send the body at once instead of asking the server first.
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    }
    if (transfer.headers)
        SetCurlOption(easy, CURLOPT_HTTPHEADER, transfer.headers);
}

void HostWeb::Pump() {
    for (auto& state : std::vector(std::move(failed_early_))) {
        if (!state->disposed)
            Finish(*state);
    }
    failed_early_.clear();
    // Disposed requests go before curl_multi_perform, so no more data is moved for them.
    DropDisposed();
    if (transfers_.empty())
        return;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    // The message belongs to libcurl and becomes invalid once its handle leaves the multi set,
    // which Complete causes; the handle and result are therefore passed by value and the message
    // is not touched again.
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE)
            Complete(message->easy_handle, message->data.result);
    }
}

// With no transfers there is nothing to poll, but a request that failed early still gives true,
// because a Pump is needed to complete it. Otherwise it waits at most the given time, 0.25 seconds
// becoming 250 milliseconds.
bool HostWeb::WaitForActivity(double seconds) {
    if (transfers_.empty())
        return !failed_early_.empty();
    const int milliseconds = static_cast<int>(seconds * 1000.0);
    curl_multi_poll(multi_, nullptr, 0, milliseconds, nullptr);
    return true;
}

void HostWeb::DropDisposed() {
    // Collected first, because Remove erases from the map being walked.
    std::vector<CURL*> dropped;
    for (const auto& [easy, transfer] : transfers_) {
        if (transfer->state->disposed)
            dropped.push_back(easy);
    }
    for (CURL* easy : dropped)
        Remove(easy);
}

// Ends a transfer for both DropDisposed and Complete. A part_path that is still set means the file
// was not renamed into place, so it is deleted. Setting fd to -1 keeps the Transfer's destructor
// from closing the descriptor a second time.
void HostWeb::Remove(CURL* easy) {
    auto it = transfers_.find(easy);
    if (it == transfers_.end())
        return;
    curl_multi_remove_handle(multi_, easy);
    Transfer& transfer = *it->second;
    if (transfer.fd >= 0) {
        close(transfer.fd);
        transfer.fd = -1;
    }
    if (!transfer.part_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(transfer.part_path, ignored);
    }
    transfers_.erase(it);
}

void HostWeb::Complete(CURL* easy, CURLcode result) {
    auto it = transfers_.find(easy);
    if (it == transfers_.end())
        return;
    Transfer& transfer = *it->second;
    // This copy keeps the state alive after Remove has destroyed the Transfer.
    std::shared_ptr<WebRequestState> state = transfer.state;
    const curl_off_t announced = AnnouncedLength(easy);
    // A body of 900 bytes where 1000 were announced fails even though libcurl reported success. A
    // length of -1 means none was announced, and the check is passed over.
    if (result == CURLE_OK && announced >= 0 &&
        static_cast<std::uintmax_t>(announced) != transfer.received) {
        state->transport_failed = true;
        state->error = "reply body of " + std::to_string(transfer.received) + " bytes where " +
                       std::to_string(announced) + " were announced";
    } else if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        state->status = static_cast<int>(status);
        // An HTTP error is not a transport failure: the status stays readable and the error text
        // is the server's own status line when there was one.
        if (state->status >= 400) {
            state->error =
                transfer.status_line.empty() ? StatusLine(state->status) : transfer.status_line;
        }
    } else {
        state->transport_failed = true;
        state->timed_out = result == CURLE_OPERATION_TIMEDOUT;
        state->status = 0;
        // When OnBody refuses a piece, libcurl just reports a general write error, so the specific
        // reason comes first, then libcurl's detailed text, then the generic text for the code.
        if (!transfer.write_error.empty()) {
            state->error = transfer.write_error;
        } else if (transfer.error_buffer[0] != '\0') {
            state->error = transfer.error_buffer;
        } else {
            state->error = curl_easy_strerror(result);
        }
    }
    const bool succeeded = !state->transport_failed && state->status < 400;
    if (transfer.fd >= 0) {
        const bool synced = !succeeded || engine::RealFileOps().Sync(transfer.fd);
        // close stands on the left so that it runs even when the sync failed.
        const bool closed = close(transfer.fd) == 0 && synced;
        transfer.fd = -1;
        std::error_code error;
        if (succeeded && closed) {
            // The rename comes after a good sync and close, so the final name never points at a
            // file whose data failed to reach the disk. If it fails, part_path stays set and
            // Remove deletes the leftover.
            std::filesystem::rename(transfer.part_path, state->download_to, error);
            if (error) {
                state->transport_failed = true;
                state->error =
                    "cannot save " + state->download_to.string() + ": " + error.message();
            } else {
                transfer.part_path.clear();
                engine::RealFileOps().SyncFolder(state->download_to.parent_path());
            }
        } else if (succeeded) {
            state->transport_failed = true;
            state->error = "cannot write " + transfer.part_path.string();
        }
    }
    // The transfer is gone from the map before Finish is called, so InFlightCount no longer
    // includes this request by then.
    Remove(easy);
    if (!state->disposed)
        Finish(*state);
}

}  // namespace platform

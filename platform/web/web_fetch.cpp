/*
 * Runs each request as one asynchronous browser fetch and reports its outcome from a later Pump().
 * Begin() starts the fetch and parks a Transfer in transfers_ under the request's id; the
 * browser's callbacks find it again through userData. Settle() or Fail() writes the outcome into
 * the shared WebRequestState, queues that state in finished_ and erases the Transfer, so callers
 * must not touch the Transfer afterwards. Pump() sweeps out disposed and stalled requests first,
 * then finishes what is queued.
 */
#include "platform/web/web_fetch.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {

// Holds what a running request needs in memory: the fetch reads post_body through a bare pointer,
// and header_pointers point into header_texts.
struct WebFetch::Transfer {
    WebFetch* client = nullptr;
    std::shared_ptr<WebRequestState> state;
    emscripten_fetch_t* fetch = nullptr;
    std::string post_body;
    std::vector<std::string> header_texts;
    std::vector<const char*> header_pointers;
    double last_moved_at = 0;
    // The total received when last_moved_at was last set; Pump() measures the download floor from
    // this pair, so the two change together.
    unsigned long long bytes_at_last_check = 0;
};

WebFetch::WebFetch(WebFetchOptions options) : options_(options) {}

WebFetch::~WebFetch() {
    for (auto& [id, transfer] : transfers_) {
        if (transfer->fetch)
            emscripten_fetch_close(transfer->fetch);
    }
}

// In seconds, like the floor's window; emscripten_get_now() counts milliseconds, hence the
// division.
double WebFetch::Now() const {
    return options_.now ? options_.now() : emscripten_get_now() / 1000.0;
}

void WebFetch::Begin(std::shared_ptr<WebRequestState> state) {
    auto transfer = std::make_unique<Transfer>();
    transfer->client = this;
    transfer->state = state;
    transfer->last_moved_at = Now();

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = &WebFetch::OnSuccess;
    attr.onerror = &WebFetch::OnError;
    attr.onprogress = &WebFetch::OnProgress;
    attr.userData = transfer.get();
    // A download has its own floor on the rate instead of a total deadline.
    attr.timeoutMSecs = state->download_to.empty() ? options_.reply_deadline_ms : 0;
    if (state->method == WebMethod::PostForm) {
        std::strcpy(attr.requestMethod, "POST");
        transfer->post_body = EncodeForm(state->form);
        transfer->header_texts = {"Content-Type", "application/x-www-form-urlencoded"};
        attr.requestData = transfer->post_body.data();
        attr.requestDataSize = transfer->post_body.size();
    } else {
        std::strcpy(attr.requestMethod, "GET");
    }
    for (const auto& [name, value] : state->headers) {
        transfer->header_texts.push_back(name);
        transfer->header_texts.push_back(value);
    }
    // Pointers are taken only once all texts are in: a later push_back could move the strings and
    // leave earlier pointers dangling.
    for (const std::string& text : transfer->header_texts)
        transfer->header_pointers.push_back(text.c_str());
    // Names and values alternate in this list, and the null ends it.
    transfer->header_pointers.push_back(nullptr);
    attr.requestHeaders = transfer->header_pointers.data();

    // The map owns the Transfer before the fetch starts. Moving the unique_ptr does not move the
    // object, so both this reference and userData stay valid.
    Transfer& started = *transfer;
    transfers_[state->id] = std::move(transfer);
    started.fetch = emscripten_fetch(&attr, state->url.c_str());
}

void WebFetch::OnSuccess(emscripten_fetch_t* fetch) {
    auto* transfer = static_cast<Transfer*>(fetch->userData);
    transfer->client->Settle(*transfer, fetch, true);
}

void WebFetch::OnError(emscripten_fetch_t* fetch) {
    auto* transfer = static_cast<Transfer*>(fetch->userData);
    transfer->client->Settle(*transfer, fetch, false);
}

// A body announced or grown past its limit stops at once.
void WebFetch::OnProgress(emscripten_fetch_t* fetch) {
    auto* transfer = static_cast<Transfer*>(fetch->userData);
    WebRequestState& state = *transfer->state;
    const unsigned long long received = fetch->dataOffset + fetch->numBytes;
    if (fetch->totalBytes > state.max_body_bytes || received > state.max_body_bytes) {
        transfer->client->Fail(*transfer, TooLargeError(state.max_body_bytes));
        return;
    }
    // With no announced length totalBytes is 0, and progress keeps its former value.
    if (fetch->totalBytes > 0)
        state.progress = static_cast<double>(received) / static_cast<double>(fetch->totalBytes);
}

void WebFetch::Settle(Transfer& transfer, emscripten_fetch_t* fetch, bool succeeded) {
    WebRequestState& state = *transfer.state;
    state.status = fetch->status;
    // The error callback also runs for HTTP errors. A 404 has a status, so it gets a status line
    // and is no transport failure; status 0 means that no HTTP reply came.
    if (!succeeded && fetch->status == 0) {
        state.transport_failed = true;
        state.error = "the request could not be completed (network error, refused or timed out)";
    } else if (state.status >= 400) {
        state.error = StatusLine(state.status);
    }
    const std::size_t size = static_cast<std::size_t>(fetch->numBytes);
    // Checked again on the finished body, in case no progress call showed its full size.
    if (size > state.max_body_bytes) {
        Fail(transfer, TooLargeError(state.max_body_bytes));
        return;
    }
    if (state.download_to.empty()) {
        state.body.assign(fetch->data, size);
    } else if (!state.transport_failed && state.status < 400) {
        // Whole or not at all: the old file stays until the new one is written out.
        std::filesystem::path part = state.download_to;
        part += ".part";
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(fetch->data, static_cast<std::streamsize>(size));
        out.close();
        std::error_code renamed;
        // Closing flushes the file, so the stream's state now covers a failed open, write or
        // flush. Only then may the rename replace the old file.
        if (out)
            std::filesystem::rename(part, state.download_to, renamed);
        if (!out || renamed) {
            std::filesystem::remove(part, renamed);
            state.transport_failed = true;
            state.error = "cannot write " + state.download_to.string();
        }
    }
    emscripten_fetch_close(fetch);
    transfer.fetch = nullptr;
    // Queued before the erase: the erase destroys the Transfer and its share of the state, while
    // `state.id` is still being read through a reference.
    finished_.push_back(transfer.state);
    transfers_.erase(state.id);
}

// Overwrites whatever the exchange had gathered: a 200 reply with too long a body ends with status
// 0, no body and this error.
void WebFetch::Fail(Transfer& transfer, std::string error, bool timed_out) {
    if (transfer.fetch)
        emscripten_fetch_close(transfer.fetch);
    transfer.fetch = nullptr;
    WebRequestState& state = *transfer.state;
    state.transport_failed = true;
    state.timed_out = timed_out;
    state.status = 0;
    state.body.clear();
    state.error = std::move(error);
    finished_.push_back(transfer.state);
    transfers_.erase(state.id);
}

void WebFetch::Pump() {
    // Disposed requests are abandoned; downloads that crawl below the floor fail.
    std::vector<Transfer*> to_fail;
    // Ids and pointers are collected first because erasing an entry inside the loop would
    // invalidate its iterator.
    std::vector<int> to_drop;
    const double now = Now();
    for (auto& [id, transfer] : transfers_) {
        if (transfer->state->disposed) {
            to_drop.push_back(id);
            continue;
        }
        if (transfer->state->download_to.empty() || !transfer->fetch)
            continue;
        const unsigned long long moved = transfer->fetch->dataOffset + transfer->fetch->numBytes;
        const double window = options_.download_floor_seconds;
        // With the defaults a window needs 1024 * 30 = 30720 bytes. Reaching that restarts the
        // window at once, even after one second; a download with 30000 new bytes when more than 30
        // seconds have passed fails.
        if (moved - transfer->bytes_at_last_check >=
            static_cast<unsigned long long>(options_.download_floor_bytes_per_second * window)) {
            transfer->bytes_at_last_check = moved;
            transfer->last_moved_at = now;
        } else if (now - transfer->last_moved_at > window) {
            to_fail.push_back(transfer.get());
        }
    }
    for (int id : to_drop) {
        if (transfers_[id]->fetch)
            emscripten_fetch_close(transfers_[id]->fetch);
        transfers_.erase(id);
    }
    for (Transfer* transfer : to_fail)
        Fail(*transfer, "the download moved too slowly", true);

    std::vector<std::shared_ptr<WebRequestState>> finished;
    // Swapped out first, so a request that ends while observers run waits for the next Pump()
    // instead of changing the list being walked. The failures just above are still reported in
    // this one.
    finished.swap(finished_);
    for (auto& state : finished) {
        if (!state->disposed)
            Finish(*state);
    }
}

}  // namespace platform

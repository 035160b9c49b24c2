/*
 * Answers the app's web requests from route tables instead of a network. Begin, reached through
 * Web::Send, records each request and works out its reply at once, then parks both in pending_. A
 * later Pump picks the entries whose frames and virtual seconds have passed and hands them to
 * Deliver, which fills the shared WebRequestState and ends with Web::Finish. Routes must therefore
 * be in place before the request is sent.
 */
#include "platform/sim/sim_web.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/url_encoding.h"

namespace platform {
namespace {

SimRouteHandler Fixed(SimReply reply) {
    return [reply = std::move(reply)](const SimWebRecord&) { return reply; };
}

}  // namespace

SimWeb::SimWeb(std::function<double()> clock) : clock_(std::move(clock)) {}

void SimWeb::Route(std::string_view url, SimReply reply) {
    // Keys are encoded just as Web::Send encodes a request's URL, so a route given with "a b" is
    // found under "a%20b".
    exact_.insert_or_assign(EncodeUnsafeUrlBytes(url), Fixed(std::move(reply)));
}

void SimWeb::RoutePrefix(std::string_view prefix, SimReply reply) {
    prefixes_.insert_or_assign(EncodeUnsafeUrlBytes(prefix), Fixed(std::move(reply)));
}

void SimWeb::RouteHandler(std::string_view prefix, SimRouteHandler handler) {
    prefixes_.insert_or_assign(EncodeUnsafeUrlBytes(prefix), std::move(handler));
}

// Requests already sent hold their own reply, so clearing the tables does not change what they
// receive.
void SimWeb::ClearRoutes() {
    exact_.clear();
    prefixes_.clear();
}

std::vector<SimWebRecord> SimWeb::RequestsTo(std::string_view url_prefix) const {
    std::vector<SimWebRecord> found;
    for (const auto& record : requests_) {
        if (std::string_view(record.url).substr(0, url_prefix.size()) == url_prefix) {
            found.push_back(record);
        }
    }
    return found;
}

void SimWeb::ClearRequests() {
    requests_.clear();
    unmatched_.clear();
}

SimReply SimWeb::Answer(const SimWebRecord& record) {
    if (auto it = exact_.find(record.url); it != exact_.end())
        return it->second(record);
    const SimRouteHandler* best = nullptr;
    std::size_t best_length = 0;
    for (const auto& [prefix, handler] : prefixes_) {
        // The >= lets an empty prefix, of length 0, serve as a catch-all. Two different prefixes
        // of one URL cannot have the same length, so there are no ties to settle.
        if (record.url.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best_length) {
            best = &handler;
            best_length = prefix.size();
        }
    }
    if (best)
        return (*best)(record);
    unmatched_.push_back(record.url);
    return SimReply{.status = 404, .body = "no route"};
}

void SimWeb::Begin(std::shared_ptr<WebRequestState> state) {
    SimWebRecord record{state->id,   state->method,      state->url, state->headers,
                        state->form, state->download_to, Now()};
    requests_.push_back(record);
    SimReply reply = Answer(requests_.back());
    pending_.push_back({std::move(state), std::move(reply), record.sent_at, frame_});
}

void SimWeb::Pump() {
    ++frame_;
    const double now = Now();
    // Due entries are moved out before any is delivered: Finish calls observers, and one that
    // sends a request makes Begin append to pending_, which could invalidate this loop's iterator.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->state->disposed) {
            it = pending_.erase(it);
            continue;
        }
        const bool frames_passed = frame_ - it->sent_frame >= std::max(1, it->reply.delay_frames);
        // The tolerance absorbs rounding in a summed clock: ten steps of 0.1 add up to just under
        // 1.0 and still meet a delay of 1.0.
        const bool time_passed = now + 1e-9 >= it->sent_at + it->reply.delay_seconds;
        if (frames_passed && time_passed) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            if (it->reply.delay_seconds > 0) {
                // Held at 0.99 at most, since Finish sets 1.0, and only on success.
                it->state->progress =
                    std::clamp((now - it->sent_at) / it->reply.delay_seconds, 0.0, 0.99);
            }
            ++it;
        }
    }
    for (auto& pending : due)
        Deliver(pending);
}

void SimWeb::Deliver(Pending& pending) {
    WebRequestState& state = *pending.state;
    const SimReply& reply = pending.reply;
    if (!reply.transport_error.empty()) {
        state.transport_failed = true;
        state.timed_out = reply.timed_out;
        state.error = reply.transport_error;
    } else if (reply.body.size() > state.max_body_bytes) {
        state.transport_failed = true;
        state.error = TooLargeError(state.max_body_bytes);
    } else {
        state.status = reply.status;
        if (state.download_to.empty()) {
            state.body = reply.body;
        } else if (reply.status < 400) {
            auto part = state.download_to;
            part += ".part";
            // The temporary stream is closed at the end of this statement, before the rename.
            std::ofstream(part, std::ios::binary | std::ios::trunc) << reply.body;
            std::error_code error;
            std::filesystem::rename(part, state.download_to, error);
            if (error) {
                std::filesystem::remove(part, error);
                state.transport_failed = true;
                state.status = 0;
                state.error = "cannot create " + state.download_to.string() + ".part";
            }
        }
    }
    Finish(state);
}

}  // namespace platform

/*
 * Probes one web address with a libcurl transfer and turns the result into a reachability status.
 * ProbeNow or the periodic timer sets a request flag; Pump starts the transfer, and a later Pump
 * collects its result and passes it to FinishProbe, which raises the notifications. A non-null
 * easy_ marks a probe under way, so each path that ends one goes through EndTransfer.
 */
#include "platform/host/host_reachability.h"

#include <chrono>
#include <stdexcept>

#include "engine/log.h"

namespace platform {
namespace {

constexpr long kNoContent = 204;

// The static local runs the start-up once and keeps its result, so after a failure each later
// construction throws too.
void GlobalInitOnce() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw std::runtime_error(std::string("libcurl could not start: ") +
                                 curl_easy_strerror(result));
}

}  // namespace

HostReachability::HostReachability(HostReachabilityOptions options) : options_(std::move(options)) {
    GlobalInitOnce();
    multi_ = curl_multi_init();
    if (!multi_)
        throw std::runtime_error("libcurl could not create the probe's transfer set");
}

// The easy handle has to leave the multi handle before the latter is freed.
HostReachability::~HostReachability() {
    EndTransfer();
    curl_multi_cleanup(multi_);
}

double HostReachability::Now() const {
    if (options_.clock)
        return options_.clock();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void HostReachability::StartPeriodicProbing() {
    periodic_ = true;
    next_probe_at_ = Now() + config_.interval_seconds;
}

void HostReachability::Pump() {
    if (periodic_ && Now() >= next_probe_at_) {
        // Counted from now, not from the missed due time, so a long pause gives one probe instead
        // of a burst: with an interval of 30, due at 100 but pumped at 250, the next is due at
        // 280.
        next_probe_at_ = Now() + config_.interval_seconds;
        probe_requested_ = true;
    }
    if (probe_requested_ && !easy_) {
        probe_requested_ = false;
        BeginProbe();
        // A probe's answer is reported from the next pump on, however fast the network is, so
        // the frame it reaches the app in does not depend on timing.
        curl_multi_perform(multi_, &running_);
        return;
    }
    if (!easy_)
        return;
    curl_multi_perform(multi_, &running_);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            // FinishProbe frees the handle this message belongs to, so the message must not be
            // read afterwards and the loop ends here.
            FinishProbe(message->data.result);
            return;
        }
    }
}

void HostReachability::WaitForActivity(double seconds) {
    if (!easy_)
        return;
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(seconds * 1000.0), nullptr);
    // A transfer that ends here leaves its message queued in multi_, where the next Pump finds it.
    curl_multi_perform(multi_, &running_);
}

// Counts the body without keeping it. Returning less than was given would make libcurl abort the
// transfer.
size_t HostReachability::OnBody(char* /*data*/, size_t size, size_t count, void* user) {
    static_cast<HostReachability*>(user)->body_bytes_ += size * count;
    return size * count;
}

void HostReachability::BeginProbe() {
    easy_ = curl_easy_init();
    if (!easy_) {
        FinishProbe(CURLE_FAILED_INIT);
        return;
    }
    body_bytes_ = 0;
    // libcurl reads this option as a long in milliseconds: 2.5 s becomes 2500.
    const auto timeout_ms = static_cast<long>(config_.timeout_seconds * 1000.0);
    curl_easy_setopt(easy_, CURLOPT_URL, options_.probe_url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);  // a portal's redirect is an answer
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty())
        curl_easy_setopt(easy_, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HostReachability::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(multi_, easy_);
    running_ = 1;
}

void HostReachability::FinishProbe(CURLcode result) {
    // Stays 0 when no easy handle could be created.
    long status = 0;
    if (easy_)
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    ReachabilityStatus found = ReachabilityStatus::NotReachable;
    if (result == CURLE_OK)
        found = status == kNoContent && body_bytes_ == 0 ? ReachabilityStatus::Reachable
                                                         : ReachabilityStatus::WalledGarden;
    if (config_.log_output) {
        engine::Log(
            std::string("Reachability probe: ") + ToString(found) +
            (result == CURLE_OK ? "" : std::string(" (") + curl_easy_strerror(result) + ")"));
    }
    // Ended before the notifications, so a listener already sees no probe in flight.
    EndTransfer();
    const bool changed = found != status_;
    status_ = found;
    if (changed)
        status_changed_.Raise(status_);
    probe_finished_.Raise(status_);
}

void HostReachability::EndTransfer() {
    if (!easy_)
        return;
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    running_ = 0;
}

}  // namespace platform

#pragma once
// The real web client: libcurl's multi interface, driven by the frame loop. Pump() (called by
// the runtime first thing each frame) moves every transfer forward without blocking and
// completes the finished ones, so a routine waiting on a request resumes on the main thread.
// WaitForActivity() lets a runner with nothing else to do give in-flight transfers real time.
//
// Transport policy, the same for every request (no request sets its own; transport_policy.h):
// - TLS peers are always verified, against the system store or the CA file of the options;
// - connect time-out 30 s; a reply (GET or form POST into memory) must be complete within
//   60 s, and a larger size class (pictures, downloads) within 60 s plus its limit at
//   512 KiB/s; a download also fails when it moves less than 1 KiB/s for 30 s, so a server
//   that drips, even just above that floor, cannot hold a request for ever; each sets
//   WebRequest::TimedOut();
// - a body over the request's limit fails as soon as it is announced or passes the limit; a
//   body shorter or longer than its Content-Length fails;
// - a download's ".part" file is flushed to disk before it is renamed over the file, and the
//   folder after, so a power cut leaves the old or the new file;
// - GET and downloads follow redirects to https only, at most 5; a form POST follows none
//   (its reply, a 3xx, is returned as it is), so a form body never travels to another host;
// - no cookie engine: nothing a server sets is stored or sent back.
//
// Not thread-safe: construct, use and destroy on the main thread.

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/web.h"

namespace platform {

struct HostWebOptions {
    std::string ca_file;  // "" = the system's CA store
    long receive_buffer_bytes = 512 * 1024;
    // The deadlines above; tests of a stalling server shorten them.
    long reply_deadline_seconds = 60;
    long download_floor_bytes_per_second = 1024;
    long download_floor_seconds = 30;
    // Every request's total deadline grows with its size class: reply_deadline_seconds plus
    // the time its largest allowed body takes at this rate (a 64 MiB database file: 188 s, a
    // 256 MiB bundle: 572 s), so a drip just above the floor still ends.
    long deadline_bytes_per_second = 512 * 1024;
};

class HostWeb final : public Web, public engine::Pumpable {
  public:
    explicit HostWeb(HostWebOptions options = {});
    ~HostWeb() override;

    // Moves all transfers forward without blocking; completes finished ones.
    void Pump() override;
    // Blocks until some transfer has data to move or `seconds` have passed; returns at once
    // (false) when nothing is in flight. Call Pump() afterwards.
    bool WaitForActivity(double seconds);
    int InFlightCount() const { return static_cast<int>(transfers_.size() + failed_early_.size()); }

  protected:
    void Begin(std::shared_ptr<WebRequestState> state) override;

  private:
    struct Transfer;

    void Configure(Transfer& transfer);
    void Complete(CURL* easy, CURLcode result);
    void DropDisposed();
    void Remove(CURL* easy);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t download_total, curl_off_t download_now,
                          curl_off_t upload_total, curl_off_t upload_now);

    HostWebOptions options_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
    // Requests that failed before a transfer could start (the file could not be created);
    // completed in the next Pump so that no request completes inside the call that sent it.
    std::vector<std::shared_ptr<WebRequestState>> failed_early_;
};

}  // namespace platform

#pragma once
// The web client in a browser: each request is the browser's own HTTP request (emscripten's
// fetch over XMLHttpRequest), so TLS, certificates and proxies are the browser's. Replies are
// finished in Pump() (the runtime calls it first thing each frame), on the main thread, never
// inside the call that sent them.
//
// The same transport policy as the desktop client where a page can hold to it:
// - a reply (GET or form POST into memory) must be complete within 60 s;
// - a download fails when it moves less than 1 KiB/s for 30 s;
// - a body over the request's limit fails as soon as it is announced or passes the limit;
// - a download lands in "<file>.part" and is renamed over the file only when whole.
// What the browser decides for itself: redirects (followed by the browser; a cross-origin one
// needs the other host's consent), cookies (none are sent: requests are not credentialed).
//
// Not thread-safe: construct, use and destroy on the main thread.

#include <map>
#include <memory>
#include <vector>

#include "engine/services.h"
#include "platform/web.h"

struct emscripten_fetch_t;

namespace platform {

struct WebFetchOptions {
    unsigned reply_deadline_ms = 60'000;
    double download_floor_bytes_per_second = 1024;
    double download_floor_seconds = 30;
    // Seconds since some fixed moment: the floor's clock (the page's own by default).
    double (*now)() = nullptr;
};

class WebFetch final : public Web, public engine::Pumpable {
  public:
    explicit WebFetch(WebFetchOptions options = {});
    ~WebFetch() override;

    void Pump() override;
    int InFlightCount() const { return static_cast<int>(transfers_.size()); }

  protected:
    void Begin(std::shared_ptr<WebRequestState> state) override;

  private:
    struct Transfer;
    static void OnSuccess(emscripten_fetch_t* fetch);
    static void OnError(emscripten_fetch_t* fetch);
    static void OnProgress(emscripten_fetch_t* fetch);
    void Settle(Transfer& transfer, emscripten_fetch_t* fetch, bool succeeded);
    void Fail(Transfer& transfer, std::string error, bool timed_out = false);
    double Now() const;

    WebFetchOptions options_;
    std::map<int, std::unique_ptr<Transfer>> transfers_;
    // Finished exchanges, completed (observers told, routines resumed) at the next Pump.
    std::vector<std::shared_ptr<WebRequestState>> finished_;
};

}  // namespace platform

#pragma once
// Push messages in a browser: the device's token made once and kept in the data folder
// (platform/push_wire.h), and the content server's message stream ("<push_url>stream?token=T",
// server-sent events on the page's own origin) read by the browser's EventSource, which opens
// a dropped stream again by itself. Each message is raised on the main thread from Pump, as
// the phone's push service raises it; one whose notification arrives while the page is hidden
// is also shown by the system (the Notification API) when the reader has allowed it: the
// browser is asked at the reader's first touch or click on the page, as browsers want.
//
// The token is raised once, on the first Pump that finds a listener. One push client a page;
// main thread only.

#include <deque>
#include <filesystem>
#include <string>

#include "engine/services.h"
#include "platform/push_messaging.h"

namespace platform {

class WebPush final : public PushMessaging, public engine::Pumpable {
  public:
    static constexpr const char* kSender = "lumora-push";
    static constexpr std::size_t kMaxEventBytes = 64 * 1024;

    // `push_url`: the content server's push root, ending with "/".
    WebPush(std::string push_url, const std::filesystem::path& data_dir);
    ~WebPush() override;
    WebPush(const WebPush&) = delete;
    WebPush& operator=(const WebPush&) = delete;

    void Pump() override;
    const std::string& Token() const { return token_; }

    // The page's side: room for one event's data of `bytes` bytes (and a closing zero), none
    // past kMaxEventBytes; then the news that it landed there.
    char* Buffer(int bytes);
    void Arrived(int bytes);

  private:
    std::string token_;
    bool token_raised_ = false;
    std::string landing_;
    std::deque<std::string> arrived_;
};

}  // namespace platform

#pragma once
// Push messages on the desktop: the device's token is 32 random bytes (hex) made once and
// kept in the data folder ("push-token", readable by the user only); messages arrive over
// one long-lived HTTPS stream of server-sent events from the content server
// ("<push_url>stream?token=T"), read on a worker thread and raised on the main thread from
// Pump, like the phone's push service. The TLS peer is verified as for every request, and a
// dropped or refused stream is opened again after 1 s, then 2, 4, ... up to 60 s.
//
// The token is raised once, on the first Pump that finds a listener (as the phone's service
// hands its token to the app once it registers).
//
// Not thread-safe beyond that: construct, Pump and destroy on the main thread.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/services.h"
#include "platform/push_messaging.h"

namespace platform {

struct HostPushOptions {
    std::string push_url;  // the content server's push root, ends with "/"
    std::string ca_file;   // "" = the system's CA store
    std::filesystem::path data_dir;
};

class HostPush final : public PushMessaging, public engine::Pumpable {
  public:
    static constexpr const char* kSender = "lumora-push";
    static constexpr size_t kMaxEventBytes = 64 * 1024;

    explicit HostPush(HostPushOptions options);
    ~HostPush() override;
    HostPush(const HostPush&) = delete;
    HostPush& operator=(const HostPush&) = delete;

    void Pump() override;
    const std::string& Token() const { return token_; }
    // Whether the stream is open now (for tests and the window's status line).
    bool Connected() const;

    // One event's data as the stream carries it; nothing when it is not a message.
    static std::optional<PushMessage> ParseEvent(const std::string& data);

    // One server-sent event: its name ("message" unless an "event:" line names another) and
    // its "data:" lines joined.
    struct StreamEvent {
        std::string name;
        std::string data;
    };
    // The whole events at the front of `buffer`, taken out of it; the bytes of an unfinished
    // event stay for the next call.
    static std::vector<StreamEvent> TakeEvents(std::string& buffer);

  private:
    void Run();
    bool OpenStream();  // one connection, until it ends; true when the server was heard
    void OnStreamBytes(const char* data, size_t size);
    void WaitBeforeRetry(double seconds);

    HostPushOptions options_;
    std::string token_;
    bool token_raised_ = false;

    mutable std::mutex mutex_;
    std::condition_variable stop_requested_;
    bool stopping_ = false;
    bool connected_ = false;
    bool heard_ = false;  // the current stream has sent something
    std::string buffer_;  // stream bytes not yet a whole event (worker only)
    std::deque<PushMessage> arrived_;
    std::deque<std::string> notes_;  // log lines of the worker, written on the main thread
    std::thread worker_;
};

}  // namespace platform

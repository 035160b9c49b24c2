#pragma once
// Push messages for desktop readers: a device keeps one long-lived HTTPS stream open
// (server-sent events) and receives, in order, the messages sent to its token. A message for
// a token that is not connected waits at most kHoldFor, and at most kPendingPerToken
// messages wait per token (the oldest go first), so nothing grows without bound.
//
//   GET  /push/v1/stream?token=T      text/event-stream: "event: message" lines with
//                                     {"sender", "notification": {"title","body"}|null,
//                                      "data": [[key, value], ...]}; a comment every 15 s
//   POST /push/v1/send                JSON {"token", "title", "body", "data": {...}} with
//                                     "Authorization: Bearer <admin key>"; 202 when queued
//
// The token is the device's secret (64 hex characters it made itself); the admin key is
// made at the server's first start in the data folder ("push-admin.key", 0600) and never
// leaves it. At most kMaxStreams streams are open at once (each holds a worker thread), one
// per token (a new stream for a token ends the one before, so a device that reconnects is
// never refused by its own dead stream), and at most kStreamsPerAddress per client address.
// A token no device registered ("set-device-token.php", Register) is a stranger's: strangers'
// streams take at most kStrangerStreams of the slots, kStrangerStreamsPerAddress per
// address, so however many a stranger opens, registered devices still get in.
//
// Thread-safe; Close() wakes every stream so the server can stop at once.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace server {

class PushHub {
  public:
    static constexpr std::chrono::hours kHoldFor{1};
    static constexpr size_t kPendingPerToken = 64;
    static constexpr size_t kMaxTokens = 10000;
    static constexpr int kMaxStreams = 48;
    static constexpr int kStreamsPerAddress = 32;
    static constexpr int kStrangerStreams = 16;
    static constexpr int kStrangerStreamsPerAddress = 2;
    static constexpr size_t kMaxRegistered = 1000000;
    static constexpr std::chrono::seconds kKeepAlive{15};
    static constexpr size_t kMaxMessageBytes = 4096;
    static constexpr const char* kSender = "lumora-content-server";

    // Reads the admin key from `data_dir`, making it at the first start.
    explicit PushHub(const std::filesystem::path& data_dir);

    void Install(httplib::Server& http);
    void Close();

    // Queues a message (the JSON text of one event) for `token`.
    void Send(const std::string& token, std::string event_json);
    // `token` belongs to a device that registered it with the content server.
    void Register(const std::string& token);

    static std::filesystem::path AdminKeyFile(const std::filesystem::path& data_dir);
    static bool IsToken(const std::string& token);

    // A send request's body read into its token and the event to queue; nothing when it is not
    // a JSON object of at most kMaxMessageBytes with a token, text title and body and an
    // object "data".
    struct Outgoing {
        std::string token;
        std::string event_json;
    };
    static std::optional<Outgoing> ReadSendBody(const std::string& body);

  private:
    struct Pending {
        std::string event_json;
        std::chrono::steady_clock::time_point expires;
    };
    struct Open {
        std::uint64_t generation = 0;
        std::string address;
        bool registered = false;
    };
    struct Counts {
        int all = 0;
        int strangers = 0;
    };

    // Takes a stream slot for `token` from `address` (mutex_ held): its generation, or 0 when
    // a limit refuses it. A stream of the same token open before is ended.
    std::uint64_t TakeStream(const std::string& token, const std::string& address);
    void GiveStream(const std::string& token, std::uint64_t generation);
    bool Superseded(const std::string& token, std::uint64_t generation);

    void Stream(const httplib::Request& request, httplib::Response& response);
    void Accept(const httplib::Request& request, httplib::Response& response);
    // The next message for stream `generation` of `token` within `wait`, or nothing
    // (keep-alive, closing, or a newer stream of the token took over).
    std::optional<std::string> Next(const std::string& token, std::uint64_t generation,
                                    std::chrono::seconds wait);
    void DropExpired(std::chrono::steady_clock::time_point now);

    std::string admin_key_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, std::deque<Pending>> pending_;
    std::set<std::string> registered_;
    std::map<std::string, Open> open_;  // token -> its stream
    std::map<std::string, Counts> open_by_address_;
    Counts streams_;
    std::uint64_t next_generation_ = 1;
    bool closed_ = false;
};

// The JSON of one event: a notification part when title or body is given, and the data
// entries in the order given.
std::string PushEventJson(const std::string& title, const std::string& body,
                          const nlohmann::ordered_json& data);

}  // namespace server

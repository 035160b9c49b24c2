/*
 * Queues push messages in memory per device token and delivers them over long-lived event-stream
 * responses. Accept checks the admin key, builds the event text and queues it with Send; Stream
 * takes a slot and then repeats Next until the hub closes, the device goes away or a newer stream
 * of the token replaces it. One mutex guards queues, streams and counts: Send, Next, Register and
 * Close lock it themselves, while TakeStream, GiveStream, Superseded and DropExpired expect the
 * caller to hold it.
 */
#include "server/push/push_hub.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "server/net/request_values.h"
#include "server/net/secrets.h"

namespace server {

namespace {

// Keeps one key across restarts. Only the first line's length is tested; a missing file or a line
// of another length leads to a new key that overwrites the file.
std::string ReadOrMakeKey(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string key;
    if (in && std::getline(in, key) && key.size() == 64) {
        return key;
    }
    key = RandomHex(32);
    std::filesystem::create_directories(file.parent_path());
    WriteOwnerOnly(file, key + "\n");
    return key;
}

}  // namespace

std::string PushEventJson(const std::string& title, const std::string& body,
                          const nlohmann::ordered_json& data) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& [key, value] : data.items()) {
        // Each entry is a [key, text] pair, and a value that is not a string becomes its JSON
        // text: {"n": 5} gives ["n", "5"].
        entries.push_back({key, value.is_string() ? value.get<std::string>() : value.dump()});
    }
    nlohmann::ordered_json event = {{"sender", PushHub::kSender}, {"notification", nullptr}};
    if (!title.empty() || !body.empty()) {
        event["notification"] = {{"title", title}, {"body", body}};
    }
    event["data"] = entries;
    return event.dump();
}

PushHub::PushHub(const std::filesystem::path& data_dir)
    : admin_key_(ReadOrMakeKey(AdminKeyFile(data_dir))) {}

std::filesystem::path PushHub::AdminKeyFile(const std::filesystem::path& data_dir) {
    return data_dir / "push-admin.key";
}

bool PushHub::IsToken(const std::string& token) {
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void PushHub::Install(httplib::Server& http) {
    http.Get("/push/v1/stream", [this](const httplib::Request& request,
                                       httplib::Response& response) { Stream(request, response); });
    http.Post("/push/v1/send", [this](const httplib::Request& request,
                                      httplib::Response& response) { Accept(request, response); });
}

void PushHub::Register(const std::string& token) {
    if (!IsToken(token)) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Once the set is full, new tokens are dropped without an error, and their streams go on
    // counting as strangers.
    if (registered_.size() < kMaxRegistered) {
        registered_.insert(token);
    }
}

// Returns the new stream's generation, or 0 when refused, so next_generation_ must not hand out 0.
std::uint64_t PushHub::TakeStream(const std::string& token, const std::string& address) {
    const bool registered = registered_.contains(token);
    const auto before = open_.find(token);
    // The device's own earlier stream gives its slot to this one.
    const bool replaces = before != open_.end();
    Counts& here = open_by_address_[address];
    // The stream being replaced is taken off the total: with kMaxStreams open, a reconnecting
    // device is compared as kMaxStreams - 1 and passes that test.
    const int freed = replaces ? 1 : 0;
    const bool refused = streams_.all - freed >= kMaxStreams || here.all >= kStreamsPerAddress ||
                         (!registered && (streams_.strangers >= kStrangerStreams ||
                                          here.strangers >= kStrangerStreamsPerAddress));
    if (refused) {
        // The [] above made an entry even for an address with no streams; without the erase, each
        // refused address would leave one behind.
        if (here.all == 0) {
            open_by_address_.erase(address);
        }
        return 0;
    }
    if (replaces) {
        GiveStream(token, before->second.generation);
    }
    const std::uint64_t generation = next_generation_++;
    open_[token] = {generation, address, registered};
    // Looked up again because GiveStream may have erased the entry that `here` refers to.
    Counts& counted = open_by_address_[address];
    ++counted.all;
    ++streams_.all;
    if (!registered) {
        ++counted.strangers;
        ++streams_.strangers;
    }
    arrived_.notify_all();  // an earlier stream of the token sees it is over
    return generation;
}

void PushHub::GiveStream(const std::string& token, std::uint64_t generation) {
    const auto found = open_.find(token);
    if (found == open_.end() || found->second.generation != generation) {
        return;  // already given back when a newer stream replaced it
    }
    Counts& counted = open_by_address_[found->second.address];
    --counted.all;
    --streams_.all;
    // Uses the flag saved at opening, not the present registered_: a token registered meanwhile
    // would otherwise leave the stranger counts one too high.
    if (!found->second.registered) {
        --counted.strangers;
        --streams_.strangers;
    }
    if (counted.all <= 0) {
        open_by_address_.erase(found->second.address);
    }
    open_.erase(found);
}

bool PushHub::Superseded(const std::string& token, std::uint64_t generation) {
    const auto found = open_.find(token);
    return found == open_.end() || found->second.generation != generation;
}

void PushHub::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    arrived_.notify_all();
}

// Erases emptied queues as well, so that pending_.size() counts only tokens with messages waiting
// when Send compares it with kMaxTokens.
void PushHub::DropExpired(std::chrono::steady_clock::time_point now) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        auto& queue = it->second;
        std::erase_if(queue, [&](const Pending& message) { return message.expires <= now; });
        it = queue.empty() ? pending_.erase(it) : std::next(it);
    }
}

void PushHub::Send(const std::string& token, std::string event_json) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    DropExpired(now);
    if (!pending_.contains(token) && pending_.size() >= kMaxTokens) {
        throw std::length_error("too many devices have messages waiting");
    }
    auto& queue = pending_[token];
    // A full queue loses its oldest message to the new one.
    if (queue.size() >= kPendingPerToken) {
        queue.pop_front();
    }
    queue.push_back({std::move(event_json), now + kHoldFor});
    // Streams of different tokens wait on this one condition, so notify_one could wake the wrong
    // stream.
    arrived_.notify_all();
}

// Takes the oldest waiting message. A timeout, a closed hub and a replaced stream all give
// nullopt, so Stream has to check which it was.
std::optional<std::string> PushHub::Next(const std::string& token, std::uint64_t generation,
                                         std::chrono::seconds wait) {
    std::unique_lock lock(mutex_);
    const auto has_message = [&] {
        const auto found = pending_.find(token);
        return closed_ || (found != pending_.end() && !found->second.empty());
    };
    arrived_.wait_for(lock, wait, [&] { return has_message() || Superseded(token, generation); });
    // Runs before the find because it may erase the queue an iterator points to, and so that a
    // message that expired during the wait is not sent.
    DropExpired(std::chrono::steady_clock::now());
    const auto found = pending_.find(token);
    if (closed_ || found == pending_.end() || Superseded(token, generation)) {
        return std::nullopt;
    }
    std::string event = std::move(found->second.front().event_json);
    found->second.pop_front();
    if (found->second.empty()) {
        pending_.erase(found);
    }
    return event;
}

void PushHub::Stream(const httplib::Request& request, httplib::Response& response) {
    const std::string token = request.get_param_value("token");
    if (!IsToken(token)) {
        ReplyBadRequest(response, 400, "token must be 64 lower-case hex characters");
        return;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = closed_ ? 0 : TakeStream(token, request.remote_addr);
    }
    if (generation == 0) {
        ReplyBadRequest(response, 503, "too many push streams are open; retry later");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    // The provider is called again while it returns true. After the opening line, each call waits
    // at most kKeepAlive and writes one event or a keep-alive line.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, token, generation](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                // Tell the device at once that its stream is open.
                static constexpr std::string_view kOpened = ": open\n\n";
                return sink.write(kOpened.data(), kOpened.size());
            }
            const auto event = Next(token, generation, kKeepAlive);
            bool over = false;
            {
                // A newer stream may have taken over after Next let go of the mutex. The lock ends
                // before Send, which takes the same mutex.
                std::lock_guard lock(mutex_);
                over = closed_ || Superseded(token, generation);
            }
            if (over) {
                if (event) {
                    Send(token, *event);  // for the stream that replaced this one
                }
                return false;
            }
            // The blank line ends an event, and a line starting with a colon is a comment that
            // clients ignore. dump() escapes line breaks, so the JSON fits on one data line.
            const std::string text = event ? "event: message\ndata: " + *event + "\n\n"
                                           : std::string(": keep-alive\n\n");
            if (!sink.is_writable() || !sink.write(text.data(), text.size())) {
                // The device went away before it got the message: keep it for the next stream.
                if (event) {
                    Send(token, *event);
                }
                return false;
            }
            return true;
        },
        [this, token, generation](bool) {
            // Runs when the response ends. If a newer stream has already replaced this one, the
            // generation differs and GiveStream does nothing.
            std::lock_guard lock(mutex_);
            GiveStream(token, generation);
        });
}

std::optional<PushHub::Outgoing> PushHub::ReadSendBody(const std::string& body) {
    if (body.size() > kMaxMessageBytes)
        return std::nullopt;
    try {
        // at() throws on a missing token, and value() on a title or body that is not a string; the
        // catch turns both into a refusal, as it does broken JSON.
        const auto message = nlohmann::ordered_json::parse(body);
        std::string token = message.at("token").get<std::string>();
        const auto data = message.value("data", nlohmann::ordered_json::object());
        if (!IsToken(token) || !data.is_object())
            return std::nullopt;
        return Outgoing{std::move(token),
                        PushEventJson(message.value("title", ""), message.value("body", ""), data)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PushHub::Accept(const httplib::Request& request, httplib::Response& response) {
    const std::string authorization = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    const std::string key =
        authorization.rfind(prefix, 0) == 0 ? authorization.substr(prefix.size()) : "";
    if (!SameSecret(key, admin_key_)) {
        ReplyBadRequest(response, 401, "the admin key is missing or wrong");
        return;
    }
    auto outgoing = ReadSendBody(request.body);
    if (!outgoing) {
        ReplyBadRequest(response, 400,
                        "send a JSON object with a 64-hex \"token\", \"title\", \"body\" and an "
                        "optional \"data\" object (at most 4 KB)");
        return;
    }
    try {
        Send(outgoing->token, std::move(outgoing->event_json));
    } catch (const std::length_error& error) {
        ReplyBadRequest(response, 503, error.what());
        return;
    }
    ReplyJson(response, {{"queued", true}}, 202);
}

}  // namespace server

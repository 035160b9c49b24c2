/*
 * Keeps the device's push token on disk and decodes incoming push events. A stored token is reused
 * while it is well formed; otherwise a new one is drawn and stored before it is returned, so a
 * failed write throws instead of handing out a token that the next start would not find. Decoding
 * an event is independent of the token and gives nothing on malformed input.
 */
#include "platform/push_wire.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "engine/text.h"

namespace platform {
namespace {

// Two hex digits for each of 32 bytes make 64 characters; upper case is refused.
bool IsToken(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// 32 bytes of the system's random source (the browser's crypto.getRandomValues under wasm).
std::string MakeToken() {
    unsigned char bytes[32];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        throw std::runtime_error("no random bytes for the push token");
    std::string token;
    for (const unsigned char byte : bytes) {
        token += engine::HexDigit(byte >> 4u, engine::HexCase::Lower);
        token += engine::HexDigit(byte, engine::HexCase::Lower);
    }
    return token;
}

}  // namespace

std::string LoadOrMakePushToken(const std::filesystem::path& data_dir) {
    const auto file = data_dir / "push-token";
    std::string token;
    // A missing, cut short or altered file falls through to a new token, which replaces it.
    if (std::ifstream in(file); in && std::getline(in, token) && IsToken(token))
        return token;
    token = MakeToken();
    std::filesystem::create_directories(data_dir);
    const auto temporary = data_dir / "push-token.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string line = token + "\n";
    // A short write counts as failure, and fsync comes before the rename so that the final name
    // never refers to data still unwritten.
    const bool written =
        fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot keep the push token in " + data_dir.string());
    std::filesystem::rename(temporary, file);
    return token;
}

std::optional<PushMessage> ParsePushEvent(const std::string& data) {
    // With exceptions off, a syntax error yields a discarded value, which is not an object.
    const auto event = nlohmann::ordered_json::parse(data, nullptr, false);
    if (!event.is_object())
        return std::nullopt;
    try {
        PushMessage message;
        message.sender = event.value("sender", std::string());
        if (const auto part = event.find("notification"); part != event.end() && part->is_object())
            message.notification = PushNotificationPart{part->value("title", std::string()),
                                                        part->value("body", std::string())};
        // Entries are [name, value] pairs, so order and repeated names survive; a short pair or a
        // non-string throws and drops the whole message.
        for (const auto& entry : event.value("data", nlohmann::ordered_json::array()))
            message.data.emplace_back(entry.at(0).get<std::string>(),
                                      entry.at(1).get<std::string>());
        return message;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace platform

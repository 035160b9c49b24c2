#pragma once
// What every push client of the content server's message stream shares: the device's token
// (32 random bytes as hex, made once and kept in the data folder as "push-token", readable by
// the user only) and one event's data read as a message.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/push_messaging.h"

namespace platform {

// The stored token, or a new one written through a rename (a crash never leaves half a token).
// Throws std::runtime_error when no random bytes can be had or the folder cannot keep it.
std::string LoadOrMakePushToken(const std::filesystem::path& data_dir);

// One event's data ({"sender", "notification": {"title", "body"}, "data": [[key, value]...]})
// as a message; nothing when it is not one.
std::optional<PushMessage> ParsePushEvent(const std::string& data);

}  // namespace platform

#pragma once
// `lumora-content-server push`: sends one push message to a device through a running server
// of the same data folder. The server leaves its push address in the folder at start
// ("push-endpoint.json": URL and CA file), beside the admin key, so the command needs only
// the folder; it talks to the server over HTTPS, trusting only the server's CA.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct PushCommand {
    std::filesystem::path data_dir;
    std::string token;
    std::string title;
    std::string body;
    std::string data_json = "{}";  // a JSON object of string values, e.g. {"datetime": "..."}
};

// Writes what the command needs to reach the server.
void WritePushEndpoint(const std::filesystem::path& data_dir, const std::string& push_url,
                       const std::filesystem::path& ca_file);

// What "push-endpoint.json" says: the push root URL and the CA file to trust.
struct PushEndpoint {
    std::string url;
    std::string ca_file;
};
// The file's text read; nothing when it is not a JSON object whose "url" is a text ("ca_file",
// when given, a text too).
std::optional<PushEndpoint> ReadPushEndpoint(std::string_view text);

// Sends the message; returns the exit status (0 when the server queued it), with a line on
// `out` or `err`.
int SendPush(const PushCommand& command, std::ostream& out, std::ostream& err);

}  // namespace server

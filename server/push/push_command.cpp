/*
 * Passes a running server's address to a separate command through a file in the data folder, and
 * sends one push with it. WritePushEndpoint leaves the file; SendPush reads it back through
 * ReadPushEndpoint, checks the arguments, takes the admin key from the same folder and posts the
 * message over HTTPS. Exit status 2 means a bad argument; 1 means that the endpoint, the
 * connection or the server's answer failed.
 */
#include "server/push/push_command.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <ostream>
#include <sstream>

#include "server/push/push_hub.h"

namespace server {

namespace {

std::filesystem::path EndpointFile(const std::filesystem::path& data_dir) {
    return data_dir / "push-endpoint.json";
}

// Leaves out the newline that ends the key file; an unreadable file gives an empty string.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

void WritePushEndpoint(const std::filesystem::path& data_dir, const std::string& push_url,
                       const std::filesystem::path& ca_file) {
    std::ofstream(EndpointFile(data_dir))
        << nlohmann::json{{"url", push_url}, {"ca_file", ca_file.string()}}.dump() << "\n";
}

std::optional<PushEndpoint> ReadPushEndpoint(std::string_view text) {
    // With exceptions off, broken JSON comes back as a discarded value, which is_object() also
    // turns down.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto url = json.find("url");
    const auto ca_file = json.find("ca_file");
    if (url == json.end() || !url->is_string() || (ca_file != json.end() && !ca_file->is_string()))
        return std::nullopt;
    return PushEndpoint{url->get<std::string>(),
                        ca_file == json.end() ? "" : ca_file->get<std::string>()};
}

int SendPush(const PushCommand& command, std::ostream& out, std::ostream& err) {
    std::ifstream in(EndpointFile(command.data_dir), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<PushEndpoint> endpoint = ReadPushEndpoint(text.str());
    if (!in || !endpoint) {
        err << "push: no running server has used " << command.data_dir.string()
            << " (start lumora-content-server --data " << command.data_dir.string() << ")\n";
        return 1;
    }
    // ordered_json keeps the keys in the order they were typed.
    const auto data = nlohmann::ordered_json::parse(command.data_json, nullptr, false);
    if (!data.is_object()) {
        err << "push: --data-json must be a JSON object, e.g. {\"datetime\": \"2026-12-24\"}\n";
        return 2;
    }
    if (!PushHub::IsToken(command.token)) {
        err << "push: --token must be the device's 64 lower-case hex characters\n";
        return 2;
    }
    const std::string& url = endpoint->url;
    // "https://HOST:PORT/push/v1/" -> host and port for the client, path for the request.
    const size_t host_at = url.find("://");
    // The search starts after "://" so that its slashes are not taken for the path. In the address
    // above, "://" is at 5, the search starts at 8 and path_at is 17; the path "/push/v1/" plus
    // "send" is then the route PushHub installs.
    const size_t path_at = url.find('/', host_at == std::string::npos ? 0 : host_at + 3);
    if (url.rfind("https://", 0) != 0 || path_at == std::string::npos) {
        err << "push: the server's push address is not https: " << url << "\n";
        return 1;
    }
    httplib::Client https(url.substr(0, path_at));
    https.set_ca_cert_path(endpoint->ca_file.c_str());
    https.enable_server_certificate_verification(true);
    https.set_connection_timeout(10);
    const nlohmann::ordered_json message = {
        {"token", command.token}, {"title", command.title}, {"body", command.body}, {"data", data}};
    const auto reply = https.Post(
        (url.substr(path_at) + "send").c_str(),
        {{"Authorization", "Bearer " + FirstLine(PushHub::AdminKeyFile(command.data_dir))}},
        message.dump(), "application/json");
    if (!reply) {
        err << "push: cannot reach the server at " << url << ": "
            << httplib::to_string(reply.error()) << "\n";
        return 1;
    }
    // PushHub::Accept answers 202 once the message is queued; that does not mean the device has
    // received it.
    if (reply->status != 202) {
        err << "push: the server refused the message (HTTP " << reply->status
            << "): " << reply->body << "\n";
        return 1;
    }
    out << "push: queued for " << command.token.substr(0, 8) << "...\n";
    return 0;
}

}  // namespace server

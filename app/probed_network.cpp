/*
 * Steers a connectivity probe by changing the URL it asks, so the probe runs the same way in each
 * network state. Set turns a status into one of three URLs: the one given at construction, a
 * loopback port held by this object, or the root page of the first URL's server. The port is taken
 * on the first offline request and kept until destruction, so later offline requests reuse it.
 */
#include "app/probed_network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace app {
namespace {

// "https://host:port/path?q" -> "https://host:port"
std::string OriginOf(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return url;
    const auto path = url.find_first_of("/?#", scheme_end + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

}  // namespace

// Members are initialised in the order the class declares them, probe_ before online_url_. The
// probe's options therefore copy probe_url first, and only then is the string moved from; the
// other order would hand the probe a moved-from string.
ProbedNetwork::ProbedNetwork(std::string probe_url, std::string ca_file,
                             std::function<double()> clock)
    : probe_({.probe_url = probe_url, .ca_file = std::move(ca_file), .clock = std::move(clock)}),
      online_url_(std::move(probe_url)) {}

ProbedNetwork::~ProbedNetwork() {
    if (closed_socket_ >= 0)
        close(closed_socket_);
}

void ProbedNetwork::Set(platform::ReachabilityStatus network) {
    switch (network) {
        case platform::ReachabilityStatus::Reachable:
            probe_.SetProbeUrl(online_url_);
            return;
        case platform::ReachabilityStatus::NotReachable:
            probe_.SetProbeUrl(OfflineUrl());
            return;
        case platform::ReachabilityStatus::WalledGarden:
            probe_.SetProbeUrl(WalledUrl());
            return;
        case platform::ReachabilityStatus::Pending:
            break;
    }
    throw std::invalid_argument("a network is online, offline or walled");
}

// A port bound for the whole run and never listened on: nothing else can take it, and every
// connection to it is refused.
std::string ProbedNetwork::OfflineUrl() {
    if (closed_socket_ < 0) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            throw std::runtime_error("cannot make a socket for the offline probe");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The port in address is still zero, which lets the kernel pick a free one; getsockname
        // then writes the chosen port back for the URL.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            throw std::runtime_error("cannot hold a loopback port for the offline probe");
        }
        closed_socket_ = fd;
        closed_port_ = ntohs(address.sin_port);
    }
    return "https://127.0.0.1:" + std::to_string(closed_port_) + "/generate_204";
}

std::string ProbedNetwork::WalledUrl() const {
    return OriginOf(online_url_) + "/";
}

}  // namespace app

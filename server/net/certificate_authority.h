#pragma once
// The server's own TLS trust: at first start it makes a certificate authority and a server
// certificate signed by it (SANs IP 127.0.0.1, IP 127.0.0.2, DNS localhost and every address
// the server is told it listens on) in the data folder, and reuses both on later starts; a
// server certificate that does not name an address the server now listens on is made again
// by the same authority, so clients keep their CA file. Clients trust the CA file and nothing
// else.
// Private keys are written with mode 0600.
//
// Not for: certificates of real hosts; this is a loopback demo server.

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct CertificateFiles {
    std::filesystem::path ca_certificate;      // "ca.pem": give this to the clients
    std::filesystem::path server_certificate;  // "server.pem"
    std::filesystem::path server_key;          // "server-key.pem"
};

enum class CertificateOrigin { Created, Reused };

class CertificateAuthority {
  public:
    // Makes sure the four files exist in `data_dir` (created when needed) and that the server
    // certificate names each of `addresses` (IP addresses or host names), and returns their
    // paths; throws std::runtime_error when OpenSSL or the file system fails.
    static CertificateFiles Ensure(const std::filesystem::path& data_dir,
                                   CertificateOrigin* origin = nullptr,
                                   const std::vector<std::string>& addresses = {});
};

}  // namespace server

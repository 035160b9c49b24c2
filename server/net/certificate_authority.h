#pragma once
// The server's own TLS trust: at first start it makes a certificate authority and a server
// certificate signed by it (SANs IP 127.0.0.1, IP 127.0.0.2, DNS localhost) in the data
// folder, and reuses both on later starts. Clients trust the CA file and nothing else.
// Private keys are written with mode 0600.
//
// Not for: certificates of real hosts; this is a loopback demo server.

#include <filesystem>

namespace server {

struct CertificateFiles {
    std::filesystem::path ca_certificate;      // "ca.pem": give this to the clients
    std::filesystem::path server_certificate;  // "server.pem"
    std::filesystem::path server_key;          // "server-key.pem"
};

enum class CertificateOrigin { Created, Reused };

class CertificateAuthority {
  public:
    // Makes sure the four files exist in `data_dir` (created when needed) and returns their
    // paths; throws std::runtime_error when OpenSSL or the file system fails.
    static CertificateFiles Ensure(const std::filesystem::path& data_dir,
                                   CertificateOrigin* origin = nullptr);
};

}  // namespace server

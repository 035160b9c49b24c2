#pragma once
// A certificate of the operator's own (--cert / --key: say one from a public authority for the
// server's host name), checked when the server starts, so a wrong file is one clear line then
// rather than every reader's failed handshake later: both files readable PEM, the key the
// certificate's own, the certificate valid now.
//
//   if (auto problem = server::ServingCertificateProblem(cert, key); !problem.empty())
//       throw std::runtime_error(problem);
//
// The certificate file may hold the whole chain (the server's certificate first, then the
// authorities that signed it), as TLS servers send it.

#include <filesystem>
#include <string>

namespace server {

// Why the pair cannot serve, "" when it can.
std::string ServingCertificateProblem(const std::filesystem::path& certificate,
                                      const std::filesystem::path& key);

// When the certificate stops being valid ("2027-12-31 23:59:59 UTC"), "" when unreadable.
std::string CertificateExpiry(const std::filesystem::path& certificate);

}  // namespace server

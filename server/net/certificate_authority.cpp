/*
 * Creates and reuses a small certificate chain on disk: a self-signed authority and one server
 * certificate signed by it. Ensure decides from the files present and the names in the server
 * certificate what has to be made, and the helpers build, sign and write it. A certificate is
 * filled in completely before Sign, because the signature covers its contents. Failed checks go
 * through Fail, which throws, so OpenSSL objects and files are held in owning pointers or freed by
 * hand just before it.
 */
#include "server/net/certificate_authority.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace server {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
// unique_ptr skips its deleter for a null pointer, so a failed fopen or fdopen never reaches
// fclose.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using File = std::unique_ptr<std::FILE, FileClose>;

constexpr long kDay = 24L * 60 * 60;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("certificate set-up: " + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) {
        Fail("cannot make a key");
    }
    return key;
}

// The subject key must already be set on cert, since the value "hash" is computed from it. For a
// self-signed certificate, cert and issuer are the same object.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(cert, extension, -1) != 1) {
        // X509_add_ext stores a copy, so the extension is freed here on failure and below on
        // success. Freeing null is allowed.
        X509_EXTENSION_free(extension);
        Fail("cannot add an extension");
    }
    X509_EXTENSION_free(extension);
}

// 120 random bits take at most 15 bytes, within the 20 that X.509 permits for a serial number.
// Randomness keeps serials distinct without a stored counter, even when the server certificate is
// made again by the same authority.
void SetRandomSerial(X509* cert) {
    BIGNUM* serial = BN_new();
    if (!serial || BN_rand(serial, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert))) {
        BN_free(serial);
        Fail("cannot make a serial number");
    }
    BN_free(serial);
}

Cert NewCertificate(EVP_PKEY* subject_key, const char* common_name, long valid_days) {
    Cert cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1) {
        Fail("cannot make a certificate");
    }
    SetRandomSerial(cert.get());
    // Starting a day in the past lets clients whose clocks run somewhat behind accept a new
    // certificate. The end is counted from now, so 825 valid days span 826 in total.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_days * kDay);
    X509_set_pubkey(cert.get(), subject_key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Lumora AR demo"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    return cert;
}

void Sign(X509* cert, EVP_PKEY* issuer_key) {
    if (X509_sign(cert, issuer_key, EVP_sha256()) <= 0) {
        Fail("cannot sign a certificate");
    }
}

File OpenForWriting(const std::filesystem::path& path, mode_t mode) {
    // The mode passed to open applies only when the file is created. Removing the old file and
    // demanding a new one with O_EXCL keeps a key from inheriting wider permissions left on an
    // earlier file.
    std::filesystem::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        Fail("cannot write " + path.string());
    }
    File file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        Fail("cannot write " + path.string());
    }
    return file;
}

void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
    File file = OpenForWriting(path, 0600);
    if (PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        Fail("cannot write " + path.string());
    }
}

void WriteCertificate(const std::filesystem::path& path, X509* cert) {
    File file = OpenForWriting(path, 0644);
    if (PEM_write_X509(file.get(), cert) != 1) {
        Fail("cannot write " + path.string());
    }
}

Key ReadKey(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "r"));
    Key key(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        Fail("cannot read " + path.string());
    }
    return key;
}

Cert ReadCertificate(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "r"));
    Cert cert(file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) {
        Fail("cannot read " + path.string());
    }
    return cert;
}

// The issuer name is the certificate's own subject, and it is signed with its own key, which makes
// it a root. pathlen:0 lets it sign server certificates but no further authorities.
void MakeAuthority(const std::filesystem::path& cert_path, const std::filesystem::path& key_path) {
    Key key = NewKey();
    Cert cert = NewCertificate(key.get(), "Lumora AR demo CA", 3650);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's authority key identifier is copied from this one, so leaving it out
    // would make that later step fail.
    AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    Sign(cert.get(), key.get());
    WriteKey(key_path, key.get());
    WriteCertificate(cert_path, cert.get());
}

// Decides between IP and DNS entries, both when names are written and when they are checked. The
// 16 bytes hold an IPv6 address, the larger of the two forms. Text with a port or brackets does
// not parse and counts as a host name.
bool IsIpAddress(const std::string& address) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

// The names a server certificate carries: the loopback demo's three and the addresses served.
std::vector<std::string> NamesFor(const std::vector<std::string>& addresses) {
    std::vector<std::string> names = {"127.0.0.1", "127.0.0.2", "localhost"};
    for (const auto& address : addresses) {
        if (!address.empty() && std::find(names.begin(), names.end(), address) == names.end()) {
            names.push_back(address);
        }
    }
    return names;
}

// IP and DNS entries are matched by separate OpenSSL calls. Only a result of 1 is a match; an
// error counts as not named, which leads Ensure to make a new certificate.
bool Names(X509* cert, const std::string& name) {
    return IsIpAddress(name) ? X509_check_ip_asc(cert, name.c_str(), 0) == 1
                             : X509_check_host(cert, name.c_str(), name.size(), 0, nullptr) == 1;
}

// A certificate file that exists but cannot be parsed throws here; it is not replaced.
bool NamesAll(const std::filesystem::path& certificate, const std::vector<std::string>& names) {
    Cert cert = ReadCertificate(certificate);
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& name) { return Names(cert.get(), name); });
}

// The authority's files are read before anything is written, so a failure there leaves the
// existing server files untouched. Each call makes a new server key along with the certificate.
void MakeServerCertificate(const CertificateFiles& files, const std::filesystem::path& ca_key,
                           const std::vector<std::string>& names) {
    Key issuer_key = ReadKey(ca_key);
    Cert issuer = ReadCertificate(files.ca_certificate);
    Key key = NewKey();
    Cert cert = NewCertificate(key.get(), "localhost", 825);
    // Clients find the issuer by comparing this name with the authority's subject, so it is copied
    // from the certificate on disk.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer.get()));
    AddExtension(cert.get(), issuer.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), issuer.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
    std::string alt_names;
    for (const auto& name : names) {
        if (!alt_names.empty()) {
            alt_names += ',';
        }
        alt_names += IsIpAddress(name) ? "IP:" : "DNS:";
        alt_names += name;
    }
    AddExtension(cert.get(), issuer.get(), NID_subject_alt_name, alt_names.c_str());
    AddExtension(cert.get(), issuer.get(), NID_authority_key_identifier, "keyid:always");
    Sign(cert.get(), issuer_key.get());
    WriteKey(files.server_key, key.get());
    WriteCertificate(files.server_certificate, cert.get());
}

}  // namespace

CertificateFiles CertificateAuthority::Ensure(const std::filesystem::path& data_dir,
                                              CertificateOrigin* origin,
                                              const std::vector<std::string>& addresses) {
    namespace fs = std::filesystem;
    fs::create_directories(data_dir);
    const CertificateFiles files{data_dir / "ca.pem", data_dir / "server.pem",
                                 data_dir / "server-key.pem"};
    const fs::path ca_key = data_dir / "ca-key.pem";
    CertificateOrigin made = CertificateOrigin::Reused;
    // The authority's certificate and key are only useful as a pair, so if either is missing both
    // are made again. Clients then need the new ca.pem.
    if (!fs::exists(files.ca_certificate) || !fs::exists(ca_key)) {
        MakeAuthority(files.ca_certificate, ca_key);
        // The old server certificate was signed by the previous authority. Its names might still
        // match, so removing it is what forces a new one below.
        fs::remove(files.server_certificate);
        made = CertificateOrigin::Created;
    }
    const std::vector<std::string> names = NamesFor(addresses);
    // The existence checks come first because NamesAll throws on a missing file.
    if (!fs::exists(files.server_certificate) || !fs::exists(files.server_key) ||
        !NamesAll(files.server_certificate, names)) {
        MakeServerCertificate(files, ca_key, names);
        // Created is also reported when only the server certificate was replaced and the authority
        // was kept.
        made = CertificateOrigin::Created;
    }
    if (origin) {
        *origin = made;
    }
    return files;
}

}  // namespace server

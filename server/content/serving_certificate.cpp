/*
 * Checks with OpenSSL that a certificate and a private key can serve TLS together, and reads a
 * certificate's end date as text. ServingCertificateProblem runs its checks in order and returns
 * the first failure as a sentence, so later checks can rely on both files having been parsed. Both
 * public functions read the certificate through ReadCertificate, and the owning pointers close
 * files and free OpenSSL objects on every return.
 */
#include "server/content/serving_certificate.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace server {

namespace {

// The unique_ptr calls its deleter only for a non-null pointer, so fclose never sees the null of a
// failed fopen.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using File = std::unique_ptr<std::FILE, FileClose>;
using Cert = std::unique_ptr<X509, CertFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// A key with a passphrase is not asked for one: the server starts unattended.
int NoPassphrase(char*, int, int, void*) {
    // Zero is the length of the passphrase. With no callback at all, OpenSSL would prompt on the
    // terminal and hold up the start.
    return 0;
}

std::string UtcText(const ASN1_TIME* at) {
    std::tm utc{};
    // The null test is needed: given null, ASN1_TIME_to_tm fills in the current time instead of
    // failing.
    if (at == nullptr || ASN1_TIME_to_tm(at, &utc) != 1) {
        return "an unreadable date";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// Sets problem only when it returns null, so callers test the pointer, not the text.
Cert ReadCertificate(const std::filesystem::path& path, std::string& problem) {
    const File file(std::fopen(path.c_str(), "r"));
    if (!file) {
        problem = "cannot read the certificate " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // Reads just the first PEM certificate, so in a chain file the server's own must come first;
    // the ones after it are not looked at here.
    Cert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        problem = "the certificate " + path.string() + " holds no PEM certificate";
    }
    return cert;
}

}  // namespace

std::string ServingCertificateProblem(const std::filesystem::path& certificate,
                                      const std::filesystem::path& key) {
    std::string problem;
    const Cert cert = ReadCertificate(certificate, problem);
    if (!cert) {
        return problem;
    }
    const File key_file(std::fopen(key.c_str(), "r"));
    if (!key_file) {
        return "cannot read the key " + key.string() + ": " + std::strerror(errno);
    }
    const Key private_key(PEM_read_PrivateKey(key_file.get(), nullptr, NoPassphrase, nullptr));
    if (!private_key) {
        return "the key " + key.string() +
               " holds no PEM private key without a passphrase (the server starts unattended)";
    }
    // Compares the public half of the key with the public key in the certificate.
    if (X509_check_private_key(cert.get(), private_key.get()) != 1) {
        return "the key " + key.string() + " is not the key of the certificate " +
               certificate.string();
    }
    // The comparison gives a negative number for a past time, a positive one for a future time and
    // 0 on error. Testing >= 0 here and <= 0 for the end date makes an unreadable date fail both
    // checks.
    if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) >= 0) {
        return "the certificate " + certificate.string() + " is not valid before " +
               UtcText(X509_get0_notBefore(cert.get()));
    }
    if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0) {
        return "the certificate " + certificate.string() + " expired on " +
               UtcText(X509_get0_notAfter(cert.get()));
    }
    return "";
}

// Neither the key nor the validity is checked, so an expired certificate still gives its date.
std::string CertificateExpiry(const std::filesystem::path& certificate) {
    std::string problem;
    const Cert cert = ReadCertificate(certificate, problem);
    return cert ? UtcText(X509_get0_notAfter(cert.get())) : "";
}

}  // namespace server

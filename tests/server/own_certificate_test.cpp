// A certificate of the operator's own (--cert / --key): served on every host once it passes the
// start's check, and refused at start with one line naming what is wrong.
#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>

#include "server/content/serving_certificate.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Seconds in a day, 86400, as a long because X509_gmtime_adj takes its offset in seconds as a
// long.
constexpr long kDay = 24L * 60 * 60;

// Owns both OpenSSL handles and frees them together. It is handed on by pointer, since a copy
// would free the same handles a second time.
struct Pair {
    // Each Pair generates a fresh key, so two Pairs do not match each other. The mismatch case
    // rests on this.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ~Pair() {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// Adds one extension, with its value written in the text form of OpenSSL's configuration files.
void Extend(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate here because it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr);
    // The position -1 appends. The certificate takes a copy, so the extension is still ours to
    // free.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed certificate for the loopback hosts, valid from `from` to `to` days from now,
// written as `stem`.pem and `stem`-key.pem (the key of `signer` when one is given).
void WritePair(const fs::path& stem, long from, long to, const Pair* key_of = nullptr) {
    Pair pair;
    // The field counts from zero: 2 means X.509 version 3, the version that has extensions.
    X509_set_version(pair.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(pair.cert), 7);
    // Negative days lie in the past. From -30 to -1 expired yesterday, 2 to 30 starts the day
    // after tomorrow, and -1 to 90 is valid now.
    X509_gmtime_adj(X509_getm_notBefore(pair.cert), from * kDay);
    X509_gmtime_adj(X509_getm_notAfter(pair.cert), to * kDay);
    X509_set_pubkey(pair.cert, pair.key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(pair.cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("lumora.example"), -1, -1, 0);
    // Copies the subject, so this has to come after the name entry has been added.
    X509_set_issuer_name(pair.cert, X509_get_subject_name(pair.cert));
    Extend(pair.cert, NID_basic_constraints, "critical,CA:TRUE");
    // Clients connect by IP address, and verification matches that against these entries, so both
    // loopback hosts have to be listed.
    Extend(pair.cert, NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost");
    // Signed last, because the signature covers every field set above; a later change would make
    // it invalid. The certificate's own key signs even when another key is written to the file.
    X509_sign(pair.cert, pair.key, EVP_sha256());
    std::FILE* cert_file = std::fopen((stem.string() + ".pem").c_str(), "w");
    PEM_write_X509(cert_file, pair.cert);
    std::fclose(cert_file);
    std::FILE* key_file = std::fopen((stem.string() + "-key.pem").c_str(), "w");
    // With key_of given, the certificate stays sound by itself but the key file beside it belongs
    // to another pair. No cipher is passed, so the key is written without a passphrase.
    PEM_write_PrivateKey(key_file, key_of ? key_of->key : pair.key, nullptr, nullptr, 0, nullptr,
                         nullptr);
    std::fclose(key_file);
}

class OwnCertificateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = FreshDataDir("own-certificate");
        // WritePair opens its files straight in this folder and does not create it.
        fs::create_directories(dir_);
    }
    // The servers are locals of the test bodies, so they are gone before their folder is removed.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(OwnCertificateTest, EveryHostServesItAndReadersAreToldToTrustItAsAnyHosts) {
    WritePair(dir_ / "good", -1, 90);
    // The dashboard is asked for on port 0, and the port it really got is read back from its URL
    // below.
    server::ContentServer content({.content_dir = DemoTenant(),
                                   .data_dir = dir_ / "data",
                                   .dashboard_port = 0,
                                   .certificate = dir_ / "good.pem",
                                   .key = dir_ / "good-key.pem"});
    content.Start();
    // With the operator's own certificate there is no CA to hand out: the path is empty, the app's
    // setting is empty, and no ca.pem appears in the data folder.
    EXPECT_EQ(content.CaFile(), fs::path());
    EXPECT_EQ(content.AppSettings()["ca_file"], "");
    EXPECT_FALSE(fs::exists(dir_ / "data" / "ca.pem"));
    // CaFile() is empty here, so the clients are given the self-signed certificate itself as the
    // one to trust.
    const fs::path trusted = dir_ / "good.pem";
    EXPECT_EQ(TrustingClient("127.0.0.1", content.ContentPort(), trusted)
                  ->Get("/AppAPIV6.17/get-current-version.php?rebrand_id=Lumora")
                  ->status,
              200);
    EXPECT_EQ(TrustingClient("127.0.0.2", content.SharePort(), trusted)
                  ->Get("/Shared/Rebrand/Lumora/getTimeStamp.php")
                  ->status,
              200);
    // The port follows the last colon; the colon of the scheme comes earlier, which is why the
    // search runs from the end.
    const std::string dashboard = content.DashboardUrl();
    EXPECT_EQ(
        TrustingClient("127.0.0.1", std::stoi(dashboard.substr(dashboard.rfind(':') + 1)), trusted)
            ->Get("/login")
            ->status,
        200);
}

// Each row breaks one thing about the pair, and Start() must name it in a single line that
// includes the file's path where a file is at fault.
TEST_F(OwnCertificateTest, AWrongPairIsOneLineAtStart) {
    WritePair(dir_ / "good", -1, 90);
    WritePair(dir_ / "expired", -30, -1);
    WritePair(dir_ / "early", 2, 30);
    // This pair only lends its key; its certificate is never filled in or written.
    Pair stranger;
    WritePair(dir_ / "mismatched", -1, 90, &stranger);
    // Used once as the certificate and once as the key: it exists and can be read but holds no PEM
    // block.
    std::ofstream(dir_ / "text.pem") << "not a certificate\n";
    const fs::path good = dir_ / "good.pem";
    const fs::path good_key = dir_ / "good-key.pem";
    struct Case {
        fs::path cert;
        fs::path key;
        std::string problem;
    };
    // The problems are prefixes. The rows for the expired and the early certificate stop before
    // the date, which changes with the day of the run.
    const Case cases[] = {
        {dir_ / "missing.pem", good_key,
         "cannot read the certificate " + (dir_ / "missing.pem").string() +
             ": No such file or directory"},
        {dir_ / "text.pem", good_key,
         "the certificate " + (dir_ / "text.pem").string() + " holds no PEM certificate"},
        {good, dir_ / "text.pem",
         "the key " + (dir_ / "text.pem").string() +
             " holds no PEM private key without a passphrase (the server starts unattended)"},
        {dir_ / "mismatched.pem", dir_ / "mismatched-key.pem",
         "the key " + (dir_ / "mismatched-key.pem").string() +
             " is not the key of the certificate " + (dir_ / "mismatched.pem").string()},
        {dir_ / "expired.pem", dir_ / "expired-key.pem",
         "the certificate " + (dir_ / "expired.pem").string() + " expired on "},
        {dir_ / "early.pem", dir_ / "early-key.pem",
         "the certificate " + (dir_ / "early.pem").string() + " is not valid before "},
        {good, "", "a certificate of your own needs both --cert and --key"},
    };
    for (const Case& c : cases) {
        server::ContentServer content({.content_dir = DemoTenant(),
                                       .data_dir = dir_ / "data",
                                       .certificate = c.cert,
                                       .key = c.key});
        try {
            content.Start();
            ADD_FAILURE() << "started with " << c.cert << " and " << c.key;
        } catch (const std::runtime_error& error) {
            const std::string line = error.what();
            // Only as many characters as the expected text has are compared, so a date may follow.
            EXPECT_EQ(line.substr(0, c.problem.size()), c.problem);
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
    // The pair the other rows borrow from passes the same check, which shows that their refusals
    // come from the part each row replaced.
    EXPECT_EQ(server::ServingCertificateProblem(good, good_key), "");
}

}  // namespace
}  // namespace server_test

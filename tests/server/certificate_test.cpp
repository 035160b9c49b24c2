// The server's own certificate names every address it is told to serve on, made again by the
// same authority when an address is new, so readers keep their CA file.
#include <gtest/gtest.h>

#include <string>

#include "server/content_server.h"
#include "server/net/certificate_authority.h"
#include "tests/server/server_fixture.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

TEST(Certificates, AServerOnAnotherLoopbackAddressIsTrustedThroughTheSameCaFile) {
    test_support::TempDir dir;
    const auto first = server::CertificateAuthority::Ensure(dir.Path());
    const std::string ca = FileBytes(first.ca_certificate);
    const std::string old_certificate = FileBytes(first.server_certificate);

    server::ContentServer content(
        {.content_dir = DemoTenant(), .data_dir = dir.Path(), .content_address = "127.0.0.3"});
    content.Start();
    EXPECT_EQ(FileBytes(first.ca_certificate), ca);
    EXPECT_NE(FileBytes(first.server_certificate), old_certificate);
    const auto reply =
        TrustingClient("127.0.0.3", content.ContentPort(), content.CaFile())->Get("/generate_204");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 204);
    // The share host's address is still named.
    EXPECT_TRUE(TrustingClient("127.0.0.2", content.SharePort(), content.CaFile())->Get("/"));
    content.Stop();

    server::CertificateOrigin origin = server::CertificateOrigin::Created;
    server::CertificateAuthority::Ensure(dir.Path(), &origin, {"127.0.0.3", "127.0.0.2"});
    EXPECT_EQ(origin, server::CertificateOrigin::Reused);
}

}  // namespace
}  // namespace server_test

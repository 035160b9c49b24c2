// The system URL opener: the URL reaches the opener as one argument, unsafe schemes never.

#include "platform/host/host_url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

// One test has the opener run a small script that writes down its argument count and first
// argument; the other checks which schemes pass and counts refusals in the log. The URL holds
// blanks, backquotes and a command substitution, so a shell would split or run parts of it, while
// a single argument comes back unchanged after a count of 1. The script is a separate process, so
// its file is read only after WaitForChildren.
TEST(HostUrlOpener, PassesTheUrlAsOneArgumentWithoutAShell) {
    test_support::TempDir dir;
    const auto script = dir.Path() / "opener.sh";
    const auto out = dir.Path() / "args.txt";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
    chmod(script.c_str(), 0700);
    HostUrlOpener opener(script.string());
    const std::string url = "https://a.example/?q=1;touch $(id) `x` & y";
    opener.Open(url);
    opener.WaitForChildren();
    std::stringstream written;
    written << std::ifstream(out).rdbuf();
    EXPECT_EQ(written.str(), "1\n" + url + "\n");
}

TEST(HostUrlOpener, RefusesSchemesOtherThanWebMailAndPhone) {
    // The upper-case HTTPS shows that the scheme is compared without regard to case.
    for (const char* url : {"tel:+49123", "mailto:a@b.c", "HTTPS://a/", "sms:123"}) {
        EXPECT_TRUE(HostUrlOpener::IsAllowedScheme(url)) << url;
    }
    test_support::TempDir dir;
    HostUrlOpener opener((dir.Path() / "must-not-run").string());
    engine::LogCapture capture;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-x", "/bin/sh"}) {
        opener.Open(url);
    }
    EXPECT_EQ(capture.Count("Not opening"), 4);
}

}  // namespace
}  // namespace platform

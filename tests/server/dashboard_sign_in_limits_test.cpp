// The dashboard's sign-in limits, on a clock the test moves: forms asked for by one address
// never end another's, and guessing one author's password from many hosts is held back while
// the author still signs in from their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/dashboard/dashboard_sessions.h"

namespace {

using server::DashboardSessions;

TEST(DashboardSignInLimits, FormsAreBoundedPerAddressNotForEveryone) {
    DashboardSessions sessions;
    const auto reader = sessions.OpenLoginForm("10.0.0.5");
    const auto earlier = sessions.OpenLoginForm("10.0.0.66");
    for (int i = 0; i < 6000; ++i)
        (void)sessions.OpenLoginForm("10.0.0.66");
    EXPECT_TRUE(sessions.TakeLoginForm(reader.id, reader.csrf_token));
    // The busy address lost its own oldest forms, and keeps its newest.
    EXPECT_FALSE(sessions.TakeLoginForm(earlier.id, earlier.csrf_token));
    const auto latest = sessions.OpenLoginForm("10.0.0.66");
    EXPECT_TRUE(sessions.TakeLoginForm(latest.id, latest.csrf_token));
}

TEST(DashboardSignInLimits, ManyHostsGuessingOneAuthorAreHeldAndTheAuthorStillSignsIn) {
    double now = 5000;
    std::vector<double> slept;
    DashboardSessions sessions([&now] { return now; }, [&slept](double s) { slept.push_back(s); });
    int refused = 0;
    for (int host = 0; host < 40; ++host) {
        const std::string address = "10.9.0." + std::to_string(host);
        for (int i = 0; i < 10; ++i) {
            if (!sessions.LoginAllowed("editor", address)) {
                ++refused;
                continue;
            }
            sessions.NoteLogin("editor", address, false);
        }
    }
    EXPECT_GE(refused, 40 * 10 - DashboardSessions::kFailedLoginsPerAuthor - 40);
    EXPECT_EQ(slept.size(), 40u - DashboardSessions::kFailedLoginsPerAuthor / 10);

    // The author's own address, with no failure: slowed by a second, not refused.
    slept.clear();
    EXPECT_TRUE(sessions.LoginAllowed("editor", "192.168.1.20"));
    EXPECT_EQ(slept, std::vector<double>{1.0});
    // One typo from it: held a minute, not the whole window.
    sessions.NoteLogin("editor", "192.168.1.20", false);
    EXPECT_FALSE(sessions.LoginAllowed("editor", "192.168.1.20"));
    now += 61;
    EXPECT_TRUE(sessions.LoginAllowed("editor", "192.168.1.20"));
    // Other authors are not slowed.
    slept.clear();
    EXPECT_TRUE(sessions.LoginAllowed("publisher", "10.8.0.1"));
    EXPECT_TRUE(slept.empty());
}

}  // namespace

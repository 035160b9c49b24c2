// The dashboard's session book on a clock of the test's own: a session lives while it is used
// within its idle lifetime and is gone once it has idled that long; a login form's token lasts
// its own shorter lifetime and serves once.
#include "server/dashboard/dashboard_sessions.h"

#include <gtest/gtest.h>

#include <chrono>

namespace server {
namespace {

class DashboardSessionsTest : public ::testing::Test {
  protected:
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
    DashboardSessions book_{[this] { return now_; }};
};

TEST_F(DashboardSessionsTest, ASessionIsRenewedByUseAndEndsAfterItsIdleLifetime) {
    const auto opened = book_.Open("ada");
    const auto almost = DashboardSessions::kIdleLifetime - std::chrono::seconds(1);
    now_ += almost;
    ASSERT_TRUE(book_.Find(opened.id));
    EXPECT_EQ(book_.Find(opened.id)->author, "ada");
    now_ += almost;  // past the first lifetime, within the renewed one
    EXPECT_TRUE(book_.Find(opened.id));
    now_ += DashboardSessions::kIdleLifetime;
    EXPECT_FALSE(book_.Find(opened.id));
    // Once gone it stays gone: a later look does not bring it back.
    EXPECT_FALSE(book_.Find(opened.id));
}

TEST_F(DashboardSessionsTest, ALoginFormsTokenServesOnceWithinItsLifetime) {
    const auto form = book_.OpenLoginForm("127.0.0.1");
    EXPECT_FALSE(book_.TakeLoginForm(form.id, "not-the-token"));
    EXPECT_FALSE(book_.TakeLoginForm(form.id, form.csrf_token));  // the wrong try used it

    const auto late = book_.OpenLoginForm("127.0.0.1");
    now_ += DashboardSessions::kLoginFormLifetime;
    EXPECT_FALSE(book_.TakeLoginForm(late.id, late.csrf_token));

    const auto good = book_.OpenLoginForm("127.0.0.1");
    now_ += DashboardSessions::kLoginFormLifetime - std::chrono::seconds(1);
    EXPECT_TRUE(book_.TakeLoginForm(good.id, good.csrf_token));
    EXPECT_FALSE(book_.TakeLoginForm(good.id, good.csrf_token));
}

}  // namespace
}  // namespace server

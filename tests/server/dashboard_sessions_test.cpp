// The dashboard's session book on clocks of the test's own: a session lives while it is used
// within its idle lifetime and is gone once it has idled that long, whichever book over the
// same store looks; a login form's token lasts its own shorter lifetime and serves once.
#include "server/dashboard/dashboard_sessions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "server/net/secrets.h"
#include "server/store/schema.h"

namespace server {
namespace {

class DashboardSessionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        book_.KeepSessionsIn(*database_, [this] { return wall_; });
        other_.KeepSessionsIn(*database_, [this] { return wall_; });
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_ = [] {
        auto folder = std::filesystem::temp_directory_path() /
                      ("lumora-dashboard-sessions-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }();
    std::unique_ptr<Database> database_ =
        OpenRecordsDatabase((folder_ / "records.sqlite").string());
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
    std::int64_t wall_ = 1'800'000'000;
    DashboardSessions book_{[this] { return now_; }};
    DashboardSessions other_{[this] { return now_; }};  // another instance on the same store
};

TEST_F(DashboardSessionsTest, ASessionIsRenewedByUseAndEndsAfterItsIdleLifetime) {
    const auto opened = book_.Open("ada");
    const std::int64_t almost = std::chrono::seconds(DashboardSessions::kIdleLifetime).count() - 1;
    wall_ += almost;
    ASSERT_TRUE(other_.Find(opened.id));
    EXPECT_EQ(other_.Find(opened.id)->author, "ada");
    EXPECT_EQ(other_.Find(opened.id)->csrf_token, opened.csrf_token);
    wall_ += almost;  // past the first lifetime, within the renewed one
    EXPECT_TRUE(book_.Find(opened.id));
    wall_ += almost + 1;
    EXPECT_FALSE(book_.Find(opened.id));
    // Once gone it stays gone: a later look does not bring it back.
    EXPECT_FALSE(other_.Find(opened.id));
}

TEST_F(DashboardSessionsTest, TheStoreHoldsNoUsableSessionOrToken) {
    const auto opened = book_.Open("ada");
    const auto rows = database_->Query("SELECT id_sha256, author FROM dashboard_sessions");
    ASSERT_EQ(rows.size(), 1u);
    const std::string stored = std::get<std::string>(rows[0][0]);
    EXPECT_EQ(stored, Sha256Hex(opened.id));
    EXPECT_NE(stored, opened.csrf_token);
    EXPECT_FALSE(book_.Find(stored));
    // Signed out on one instance is signed out on all.
    other_.Close(opened.id);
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

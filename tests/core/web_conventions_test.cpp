/*
 * Pins down the exact text of the URLs the app sends, the number formats inside them, and how a
 * failed reply is logged. The fixture configures the base addresses and fixes the random source,
 * so whole URLs can be compared as strings. Both settings are global and are undone after each
 * test. Parameter order, slashes and escaping are all part of the expected result.
 */
#include "core/web_conventions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/constant.h"
#include "engine/log.h"

namespace {

class WebConventionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Some bases end in a slash and some do not, and the content base used by the URL tests
        // does.
        Constant::Configure({"https://content.example/", "https://share.example",
                             "https://accounts.example/api/", "https://shop.example"});
        // 0.25 is exact in binary and prints briefly, which gives the "t=0.25" at the end of the
        // expected URLs.
        core::SetRandomSource([] { return 0.25; });
    }
    void TearDown() override {
        core::ResetRandomSource();
        Constant::Reset();
    }
};

TEST_F(WebConventionsTest, ApiUrlsHaveOneSlashAndTheMarkerInfoFormTwo) {
    EXPECT_EQ(core::ApiUrl("registerUser.php"),
              "https://content.example/AppAPIV6.17/registerUser.php?");
    EXPECT_EQ(core::ApiUrlWithExtraSlash("get-marker-info.php"),
              "https://content.example//AppAPIV6.17/get-marker-info.php?");
    EXPECT_EQ(core::ContentFileUrl("Video/Page1.mp4"), "https://content.example/Video/Page1.mp4");
}

// The video form puts type before rebrand_id and the markerless form after it. The space in "Solar
// System-2" stays unescaped, because the model name is added as it is.
TEST_F(WebConventionsTest, UsageReportsKeepTheirTwoKeyOrdersByteForByte) {
    EXPECT_EQ(
        core::UsageReportUrl(core::UsageForm::Video, "Page1", "dev-1", true, "2.5", 0.0f, 0.0f),
        "https://content.example/AppAPIV6.17/registerUser.php?Model=Page1&unique_id=dev-1"
        "&type=Video&rebrand_id=Lumora&os=Android&version=2.5&lat=0&long=0&t=0.25");
    EXPECT_EQ(core::UsageReportUrl(core::UsageForm::Markerless, "Solar System-2", "dev-1", false,
                                   "2.5", 51.5f, -0.125f),
              "https://content.example/AppAPIV6.17/registerUser.php?Model=Solar System-2"
              "&unique_id=dev-1&rebrand_id=Lumora&type=markerless&os=ios&version=2.5"
              "&lat=51.5&long=-0.125&t=0.25");
}

TEST_F(WebConventionsTest, TwoReportsInARowDifferOnlyInT) {
    // Brings back the real random source; with the fixed one both URLs would be identical.
    core::ResetRandomSource();
    const std::string first =
        core::UsageReportUrl(core::UsageForm::Video, "Page1", "dev-1", true, "2.5", 0.0f, 0.0f);
    const std::string second =
        core::UsageReportUrl(core::UsageForm::Video, "Page1", "dev-1", true, "2.5", 0.0f, 0.0f);
    const auto t_at = first.rfind("&t=");
    ASSERT_NE(t_at, std::string::npos);
    EXPECT_EQ(first.substr(0, t_at), second.substr(0, t_at));
    EXPECT_NE(first, second);
    const double t = std::stod(first.substr(t_at + 3));
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 1.0);
    // The search starts at t, since a letter e earlier in the URL says nothing about the number.
    EXPECT_EQ(first.find('e', t_at), std::string::npos) << "no exponent in " << first;
}

// Wrapping a value in Typed asks for percent-encoding, so the & in the email becomes %26 and
// cannot start a new parameter. An empty typed value still keeps its key, as "phone=".
TEST_F(WebConventionsTest, QueryEncodesOnlyTypedValues) {
    const std::string url = core::Query(core::ApiUrl("action.php"))
                                .Add("marker_name", "Page1")
                                .Add("email", core::Typed{"a b&c=d@x.com"})
                                .Add("phone", core::Typed{""})
                                .Add("iscallin", 0)
                                .Add("t", core::RandomT())
                                .Take();
    EXPECT_EQ(url,
              "https://content.example/AppAPIV6.17/action.php?marker_name=Page1"
              "&email=a%20b%26c%3Dd%40x.com&phone=&iscallin=0&t=0.25");
}

// Negative zero loses its sign, and -33.865143f keeps eight significant digits where a stream's
// default precision of six would give -33.8651.
TEST(NumberFormat, UsesDotAndNoExponent) {
    EXPECT_EQ(core::FormatFloat(0.0f), "0");
    EXPECT_EQ(core::FormatFloat(-0.0f), "0");
    EXPECT_EQ(core::FormatFloat(12.5f), "12.5");
    EXPECT_EQ(core::FormatFloat(0.0001f), "0.0001");
    EXPECT_EQ(core::FormatFloat(-33.865143f), "-33.865143");
    EXPECT_EQ(core::FormatDouble(0.5), "0.5");
    EXPECT_EQ(core::FormatInt(-7), "-7");
}

TEST(OsName, AndroidOrIos) {
    EXPECT_EQ(core::OsName(true), "Android");
    EXPECT_EQ(core::OsName(false), "ios");
}

// Supplies the two calls ReplyFailed relies on, so no real request is needed.
struct FakeRequest {
    bool failed;
    std::string error;
    bool Failed() const { return failed; }
    const std::string& Error() const { return error; }
};

TEST(ReplyFailed, LogsTheErrorTextAsOneLineOnlyOnFailure) {
    engine::LogCapture log;
    EXPECT_FALSE(core::ReplyFailed(FakeRequest{false, ""}));
    EXPECT_TRUE(log.Lines().empty());

    // The line break in the error must become a space, or one failure would spread over two log
    // lines.
    EXPECT_TRUE(core::ReplyFailed(FakeRequest{true, "HTTP/1.1 404 Not Found\nbody"}));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "HTTP/1.1 404 Not Found body");
}

}  // namespace

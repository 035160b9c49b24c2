// Files streamed from the content folder: whole, by byte range, and with If-Range.
#include <string>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using FileReplyTest = ServerTest;

// Fetches a demo asset bundle from the content server, and one file from the share, and compares
// status, headers and body with the bytes on disk. BundleBytes supplies the expected bytes, from
// which the range cases are cut. The If-Range test first fetches the whole file, because the ETag
// and date it sends back must come from the server.
const char* const kBundle = "/assetbundle_android/2019/robot";

std::string BundleBytes() {
    return FileBytes(DemoTenant() / "assetbundle_android/2019/robot");
}

TEST_F(FileReplyTest, AWholeFileNamesItsLengthValidatorsAndRanges) {
    const auto result = Content()->Get(kBundle);
    // The result is empty when the request itself failed, so this has to come before it is
    // dereferenced.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary bundle.
    EXPECT_TRUE(result->body == BundleBytes());
    EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(BundleBytes().size()));
    EXPECT_EQ(result->get_header_value("Accept-Ranges"), "bytes");
    // A strong tag starts with the quote; a weak one would start with W/.
    EXPECT_EQ(result->get_header_value("ETag").front(), '"');
    EXPECT_NE(result->get_header_value("Last-Modified").find(" GMT"), std::string::npos);
}

TEST_F(FileReplyTest, RangesAnswerTheirBytesOrTheWholeFileOr416) {
    const std::string bytes = BundleBytes();
    const size_t size = bytes.size();
    const std::string total = std::string("/") + std::to_string(size);
    struct Case {
        std::string range;
        int status;
        std::string content_range;  // "" = none
        std::string body;           // expected bytes for 200/206
    };
    // Both ends of a range are included, so 0-9 is ten bytes, and -5 means the last five. An end
    // past the file is cut to size - 1, while a start equal to the size lies just past the last
    // byte and gives 416. The bundle must be longer than 100 bytes and shorter than a million for
    // these cases to hold.
    const Case cases[] = {
        {"bytes=0-9", 206, "bytes 0-9" + total, bytes.substr(0, 10)},
        {"bytes=100-", 206, "bytes 100-" + std::to_string(size - 1) + total, bytes.substr(100)},
        {"bytes=-5", 206,
         "bytes " + std::to_string(size - 5) + "-" + std::to_string(size - 1) + total,
         bytes.substr(size - 5)},
        {"bytes=5-999999", 206, "bytes 5-" + std::to_string(size - 1) + total, bytes.substr(5)},
        {"bytes=-999999", 206, "bytes 0-" + std::to_string(size - 1) + total, bytes},
        {std::string("bytes=") + std::to_string(size) + "-", 416,
         std::string("bytes */") + std::to_string(size), ""},
        {"bytes=0-1,5-6", 200, "", bytes},  // several ranges: the whole file
    };
    auto client = Content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const auto result = client->Get(kBundle, {{"Range", c.range}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Range"), c.content_range);
        // A 416 reply is judged by its status and Content-Range alone.
        if (c.status != 416) {
            EXPECT_TRUE(result->body == c.body) << "body of " << result->body.size() << " bytes";
            EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(c.body.size()));
        }
    }
}

TEST_F(FileReplyTest, IfRangeGivesThePartOnlyWhileTheFileIsUnchanged) {
    auto client = Content();
    const auto whole = client->Get(kBundle);
    ASSERT_TRUE(whole);
    const std::string tag = whole->get_header_value("ETag");
    const std::string date = whole->get_header_value("Last-Modified");
    const struct {
        std::string if_range;
        int status;
    } cases[] = {
        {tag, 206},
        {date, 206},
        {"\"another-version\"", 200},
        {"W/" + tag, 200},  // a weak tag never allows a part
        {"Thu, 01 Jan 1970 00:00:00 GMT", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.if_range);
        const auto result =
            client->Get(kBundle, {{"Range", "bytes=0-3"}, {"If-Range", c.if_range}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // bytes=0-3 is four bytes.
        EXPECT_EQ(result->body.size(), c.status == 206 ? 4u : BundleBytes().size());
    }
}

TEST_F(FileReplyTest, TheShareServesTheDeviceDatabaseByRangeToo) {
    // The share's address maps to the tenant's share folder, from which the expected first eight
    // bytes are read.
    const auto result =
        Share()->Get("/Shared/Rebrand/Lumora/KorvexDeviceData.dat", {{"Range", "bytes=0-7"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 206);
    EXPECT_EQ(result->body, FileBytes(DemoTenant() / "share/KorvexDeviceData.dat").substr(0, 8));
}

}  // namespace
}  // namespace server_test

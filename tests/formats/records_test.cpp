/*
 * Feeds literal JSON replies to the two record readers and checks the result each hands back,
 * which tests true and gives a record or tests false and carries an error text. Good replies pin
 * down which spellings and number forms are read and what absent members hold. Bad ones must fail
 * with the offending member named by its full path. The last tests push nesting, text size and
 * number range, going to the parser directly for the exact nesting limit.
 */
#include "formats/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "formats/reply_json.h"

namespace {

using ::testing::HasSubstr;

TEST(ReadMarkerInfo, FillsFieldsByExactNameAndKeepsInitialValuesForAbsentMembers) {
    // "premium" and "Premium" carry different values, so a lookup that ignored case could store 0
    // instead of 1. "unknown" shows that extra members are passed over, not refused.
    auto info = ReadMarkerInfo(R"({
        "error_code": 200, "marker_type": "3D", "premium": 1, "Premium": 0,
        "assets_url": "https:\/\/cdn.example\/v.mp4", "activity_type": 2, "on_exit": true,
        "duration": 5, "message": "Call us", "button_text": "Call", "unknown": [1, 2],
        "call_in_action": {"action_type": 2, "url": "https:\/\/x", "extBrowser": "1"},
        "Opt_in": {"action_type": 1}, "SideLength": 3, "TopDiameter": 1.5})");
    ASSERT_TRUE(info) << info.Error();
    const MarkerInfo& m = **info;
    // The reply has no "active", so this is the record's initial value, which is 1 and not zero.
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(m.error_code, 200);
    EXPECT_EQ(m.marker_type, "3D");
    EXPECT_EQ(m.premium, 1);
    // The raw string hands the backslashes to the parser, where \/ is a JSON escape for a plain
    // slash.
    EXPECT_EQ(m.assets_url, "https://cdn.example/v.mp4");
    EXPECT_EQ(m.activity_type, 2);
    EXPECT_TRUE(m.on_exit);
    EXPECT_EQ(m.duration, 5);
    EXPECT_EQ(m.message, "Call us");
    EXPECT_EQ(m.call_in_action.action_type, 2);
    EXPECT_EQ(m.call_in_action.extBrowser, "1");
    EXPECT_EQ(m.Opt_in.action_type, 1);
    EXPECT_EQ(m.SideLength, 3.0f);
    EXPECT_EQ(m.TopDiameter, 1.5f);
    EXPECT_EQ(m.BottomDiameter, 0.0f);
    EXPECT_EQ(m.assets_name, "");
}

TEST(ReadMarkerInfo, AbsentVideoDataGivesFalseAndZero) {
    auto info = ReadMarkerInfo(R"({"marker_type": "video"})");
    ASSERT_TRUE(info) << info.Error();
    const VideoData& v = (*info)->videoData;
    EXPECT_FALSE(v.shouldVideoHideOnMarkerLost);
    EXPECT_FALSE(v.video_mapping_set);
    EXPECT_EQ(v.is_loop, 0);
    EXPECT_EQ(v.scale, 0.0f);
    EXPECT_EQ(v.video_path, "");
    EXPECT_EQ((*info)->Opt_in.action_type, 0);
    EXPECT_EQ((*info)->call_in_action.url, "");
}

TEST(ReadMarkerInfo, ReadsVideoDataAndActiveZero) {
    auto info = ReadMarkerInfo(R"({"active": 0, "videoData": {
        "shouldVideoHideOnMarkerLost": true, "video_path": "https://v", "video_width": 1920,
        "video_height": 1080.0, "green_screen": true, "curve_val": 30, "hex_color": "#00ff00",
        "is_loop": 1, "xoffset": -0.5, "zoffset": 0.25, "scale": 2}})");
    ASSERT_TRUE(info) << info.Error();
    const VideoData& v = (*info)->videoData;
    // An explicit 0 has to replace the initial 1; treating zero as absent would leave the value at
    // 1.
    EXPECT_EQ((*info)->active, 0);
    EXPECT_TRUE(v.shouldVideoHideOnMarkerLost);
    EXPECT_EQ(v.video_path, "https://v");
    EXPECT_EQ(v.video_width, 1920.0f);
    EXPECT_EQ(v.video_height, 1080.0f);
    EXPECT_TRUE(v.green_screen);
    EXPECT_EQ(v.curve_val, 30);
    EXPECT_EQ(v.hex_color, "#00ff00");
    EXPECT_EQ(v.is_loop, 1);
    EXPECT_EQ(v.xoffset, -0.5f);
    EXPECT_EQ(v.zoffset, 0.25f);
    EXPECT_EQ(v.scale, 2.0f);
}

TEST(ReadMarkerInfo, NullMembersReadAsAbsentAndSocialDataIsLeftToTheGroupReading) {
    auto info = ReadMarkerInfo(
        R"({"active": null, "message": null, "videoData": null, "socialData": "",
            "integral": 3.0, "duration": 4.0})");
    ASSERT_TRUE(info) << info.Error();
    EXPECT_EQ((*info)->active, 1);
    EXPECT_EQ((*info)->message, "");
    // A number written with a fraction part fits an integer member when it is whole: 4.0 reads as
    // 4, while 2.5 is refused in the next test.
    EXPECT_EQ((*info)->duration, 4);
    // A string where the groups would be does not fail this read, unlike a wrongly typed
    // "videoData"; the groups just keep their empty initial values.
    EXPECT_EQ((*info)->socialData.group1.socialURL, "");
}

TEST(ReadMarkerInfo, WrongTypesFailNamingTheMember) {
    struct Case {
        const char* reply;
        const char* member;
    };
    // Booleans and numbers do not stand in for each other. 4294967296 is 2^32, which would wrap to
    // 0 in 32 bits, and 1e300 fits a double but not a float. The quotes belong to the expected
    // text, so the whole dotted path must match.
    const Case cases[] = {
        {R"({"active": "1"})", "\"active\""},
        {R"({"active": true})", "\"active\""},
        {R"({"duration": 2.5})", "\"duration\""},
        {R"({"premium": 4294967296})", "\"premium\""},
        {R"({"on_exit": 1})", "\"on_exit\""},
        {R"({"message": 7})", "\"message\""},
        {R"({"SideLength": "3"})", "\"SideLength\""},
        {R"({"SideLength": 1e300})", "\"SideLength\""},
        {R"({"videoData": []})", "\"videoData\""},
        {R"({"videoData": {"is_loop": "yes"}})", "\"videoData.is_loop\""},
        {R"({"call_in_action": {"url": false}})", "\"call_in_action.url\""},
    };
    for (const Case& c : cases) {
        auto info = ReadMarkerInfo(c.reply);
        EXPECT_FALSE(info) << c.reply;
        EXPECT_THAT(info.Error(), HasSubstr(c.member)) << c.reply;
    }
}

TEST(ReadMarkerInfo, ReplyThatIsNotAJsonObjectFails) {
    // Covers empty text, valid JSON of every other kind than an object, a truncated object and an
    // HTML page.
    for (const char* reply : {"", "[]", "null", "\"text\"", "42", "{\"active\": 1", "<html>"}) {
        auto info = ReadMarkerInfo(reply);
        EXPECT_FALSE(info) << reply;
        EXPECT_FALSE(info.Error().empty()) << reply;
        // Asking a failed result for its value throws, so a caller that forgets to test it cannot
        // go on with a default record.
        EXPECT_THROW(info.Value(), ReplyError) << reply;
    }
}

TEST(ReadMarkerlessData, ReadsTheCatalogueInOrder) {
    auto data = ReadMarkerlessData(R"({"list": {"markerless": [
        {"title": "Solar System", "assetbundle": "Solar System-2",
         "thumbnail": "https://t/1.png", "scale": 0.5},
        {"title": "Cell"}]}})");
    ASSERT_TRUE(data) << data.Error();
    const auto& items = data->list.markerless;
    // Stops the test here on a wrong size, since the indexing below would run past the end.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].assetbundle, "Solar System-2");
    EXPECT_EQ(items[0].scale, 0.5f);
    EXPECT_EQ(items[1].title, "Cell");
    EXPECT_EQ(items[1].scale, 0.0f);
}

TEST(ReadMarkerlessData, EmptyObjectsGiveAnEmptyCatalogue) {
    // A missing list, an empty one and a null one all count as no entries, not as errors.
    for (const char* reply : {"{}", R"({"list": {}})", R"({"list": null})"}) {
        auto data = ReadMarkerlessData(reply);
        ASSERT_TRUE(data) << reply << ": " << data.Error();
        EXPECT_TRUE(data->list.markerless.empty());
    }
}

TEST(ReadMarkerlessData, MalformedCataloguesFail) {
    struct Case {
        const char* reply;
        const char* member;
    };
    // One bad entry fails the whole catalogue. Indexes in the path count from zero, so the 3 after
    // a good first entry is reported as markerless[1].
    const Case cases[] = {
        {R"({"list": []})", "\"list\""},
        {R"({"list": {"markerless": {}}})", "\"list.markerless\""},
        {R"({"list": {"markerless": [{"title": "a"}, 3]}})", "\"list.markerless[1]\""},
        {R"({"list": {"markerless": [{"scale": "big"}]}})", "\"list.markerless[0].scale\""},
    };
    for (const Case& c : cases) {
        auto data = ReadMarkerlessData(c.reply);
        EXPECT_FALSE(data) << c.reply;
        EXPECT_THAT(data.Error(), HasSubstr(c.member)) << c.reply;
    }
}

TEST(HostileReplies, NestingIsReadUpToTheLimitAndRefusedBeyondIt) {
    // Builds balanced brackets, for example "[[]]" for 2 levels, so depth is the only reason to
    // refuse the text.
    const auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    EXPECT_TRUE(core::ParseReplyJson(nested(core::kMaxReplyNesting)));
    auto deeper = core::ParseReplyJson(nested(core::kMaxReplyNesting + 1));
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.Error(), "reply is nested more than 64 levels deep");
}

TEST(HostileReplies, DeepNestingAndHugeTextsEndCleanly) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(ReadMarkerInfo(deep));
    std::string deep_member = R"({"videoData": )";
    // The outer object plus these 70 make 71 levels, past the limit of 64, although the JSON is
    // well formed and the depth lies inside a known member.
    for (int level = 0; level < 70; ++level)
        deep_member += R"({"a": )";
    deep_member += "1" + std::string(70, '}') + "}";
    auto nested = ReadMarkerInfo(deep_member);
    EXPECT_FALSE(nested);
    EXPECT_THAT(nested.Error(), HasSubstr("nested"));

    // Brackets inside strings do not count as nesting.
    auto in_text = ReadMarkerInfo(R"({"message": ")" + std::string(1000, '[') + R"("})");
    ASSERT_TRUE(in_text) << in_text.Error();
    EXPECT_EQ((*in_text)->message.size(), 1000u);

    const std::string huge = R"({"message": ")" + std::string(5 * 1024 * 1024, 'x') + R"("})";
    auto big = ReadMarkerInfo(huge);
    ASSERT_TRUE(big) << big.Error();
    EXPECT_EQ((*big)->message.size(), 5u * 1024 * 1024);
    // Dropping the last two characters removes the closing quote and brace, leaving a string of 5
    // MiB that never ends.
    EXPECT_FALSE(ReadMarkerInfo(huge.substr(0, huge.size() - 2)));
}

// Every error of the JSON library is a reply that is not valid JSON, not an exception.
TEST(HostileReplies, NumbersPastTheRangeReadAsNotValidJson) {
    // These exceed the largest double, about 1.8e308, so parsing itself fails and no member is
    // named, unlike 1e300 above.
    for (const char* reply : {"1e999", R"({"active": -1e999})", R"([1E400])"}) {
        auto info = ReadMarkerInfo(reply);
        EXPECT_FALSE(info) << reply;
        EXPECT_THAT(info.Error(), HasSubstr("not valid JSON")) << reply;
    }
}

}  // namespace

/*
 * Checks how ReadSocialGroups turns a marker reply into three parallel lists in Constant: platform
 * IDs, platform names and URLs. An entry's position ties the three together, so the lists must
 * stay equally long even when a group is rejected. Each test starts with stale entries, which
 * shows that a new reply replaces them. A failed read converts to false and carries an error text,
 * while complete groups read before the failure stay in the lists.
 */
#include "core/social_groups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constant.h"
#include "engine/log.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SocialGroupsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Leftovers of an earlier marker must never survive a new reply.
        Constant::socialPlatformIDList = {"old"};
        Constant::socialPlatformList = {"old"};
        Constant::socialURLList = {"old"};
    }
    // The lists are static and outlive the fixture, so without this reset they would leak into
    // other tests in the same program.
    void TearDown() override { Constant::Reset(); }

    static void ExpectNoButtons() {
        EXPECT_THAT(Constant::socialPlatformIDList, IsEmpty());
        EXPECT_THAT(Constant::socialPlatformList, IsEmpty());
        EXPECT_THAT(Constant::socialURLList, IsEmpty());
    }
};

TEST_F(SocialGroupsTest, LogsTheReplyText) {
    engine::LogCapture log;
    const std::string reply = R"({"marker_type":"video"})";
    EXPECT_TRUE(ReadSocialGroups(reply));
    EXPECT_TRUE(log.Contains(reply));
}

// A missing member, an empty string, null and an empty object all mean "no buttons". They count as
// success, unlike the wrong kinds of value tested further down.
TEST_F(SocialGroupsTest, NoSocialDataLeavesTheListsEmpty) {
    for (const char* reply : {R"({"active":1})", R"({"socialData":""})", R"({"socialData":null})",
                              R"({"socialData":{}})"}) {
        EXPECT_TRUE(ReadSocialGroups(reply)) << reply;
        ExpectNoButtons();
    }
}

// The number in the key sets the order, not the position in the reply: group2 is written first,
// yet "7" comes before "12". The number 7 becomes the text "7", and the JSON escape \/ becomes a
// plain slash.
TEST_F(SocialGroupsTest, GroupsAreReadInOrderAndNumbersBecomeTheirDecimalText) {
    auto outcome = ReadSocialGroups(R"({"socialData": {
        "group2": {"platformID": "12", "platform": "email", "socialURL": "a@b.com"},
        "group1": {"platformID": 7, "platform": "facebook",
                   "socialURL": "https:\/\/facebook.com\/x"}}})");
    ASSERT_TRUE(outcome) << outcome.error;
    EXPECT_THAT(Constant::socialPlatformIDList, ElementsAre("7", "12"));
    EXPECT_THAT(Constant::socialPlatformList, ElementsAre("facebook", "email"));
    EXPECT_THAT(Constant::socialURLList, ElementsAre("https://facebook.com/x", "a@b.com"));
}

// Three groups are present, but the last is called group4. The error names group3, and group4 is
// not taken in its place.
TEST_F(SocialGroupsTest, AMissingGroupFailsAndKeepsTheGroupsReadBeforeIt) {
    auto outcome = ReadSocialGroups(R"({"socialData": {
        "group1": {"platformID": 1, "platform": "a", "socialURL": "u1"},
        "group2": {"platformID": 2, "platform": "b", "socialURL": "u2"},
        "group4": {"platformID": 4, "platform": "d", "socialURL": "u4"}}})");
    EXPECT_FALSE(outcome);
    EXPECT_THAT(outcome.error, HasSubstr("group3"));
    EXPECT_THAT(Constant::socialPlatformIDList, ElementsAre("1", "2"));
    EXPECT_THAT(Constant::socialPlatformList, ElementsAre("a", "b"));
    EXPECT_THAT(Constant::socialURLList, ElementsAre("u1", "u2"));
}

// A group must be checked whole before any of its values is stored. With "platform": true the ID 2
// is readable, but storing it would leave two IDs beside one platform and one URL.
TEST_F(SocialGroupsTest, AGroupLackingAValueFailsWithoutUnevenLists) {
    struct Case {
        const char* group2;
        // Text the error must contain, so that it points at the offending member or group.
        const char* member;
    };
    const Case cases[] = {
        {R"({"platformID": 2, "platform": "b"})", "socialURL"},
        {R"({"platformID": null, "platform": "b", "socialURL": "u"})", "platformID"},
        {R"({"platformID": 2, "platform": true, "socialURL": "u"})", "platform"},
        {R"({"platformID": [2], "platform": "b", "socialURL": "u"})", "platformID"},
        {R"("not a group")", "group2"},
    };
    for (const Case& c : cases) {
        const std::string reply =
            R"({"socialData": {"group1": {"platformID": 1, "platform": "a", "socialURL": "u1"},)"
            R"( "group2": )" +
            std::string(c.group2) + "}}";
        auto outcome = ReadSocialGroups(reply);
        EXPECT_FALSE(outcome) << reply;
        EXPECT_THAT(outcome.error, HasSubstr(c.member)) << reply;
        EXPECT_THAT(Constant::socialPlatformIDList, ElementsAre("1")) << reply;
        EXPECT_THAT(Constant::socialPlatformList, ElementsAre("a")) << reply;
        EXPECT_THAT(Constant::socialURLList, ElementsAre("u1")) << reply;
    }
}

TEST_F(SocialGroupsTest, SocialDataOfAnotherKindFails) {
    // An empty array fails although an empty object passes, and a string is accepted only when it
    // is empty.
    for (const char* reply : {R"({"socialData": 3})", R"({"socialData": []})",
                              R"({"socialData": "group1"})", R"({"socialData": false})"}) {
        auto outcome = ReadSocialGroups(reply);
        EXPECT_FALSE(outcome) << reply;
        EXPECT_THAT(outcome.error, HasSubstr("socialData")) << reply;
        ExpectNoButtons();
    }
}

TEST_F(SocialGroupsTest, ReplyThatIsNotAnObjectFailsWithEmptyLists) {
    for (const char* reply : {"", "[]", "not json", "{\"socialData\":"}) {
        EXPECT_FALSE(ReadSocialGroups(reply)) << reply;
        ExpectNoButtons();
    }
    // 200000 nested objects that are never closed: the parser has to report failure instead of
    // recursing until the stack runs out.
    const std::string deep = R"({"socialData":)" + std::string(200000, '{');
    EXPECT_FALSE(ReadSocialGroups(deep));
    ExpectNoButtons();
}

}  // namespace

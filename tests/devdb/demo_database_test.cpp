// The demo tenant's pair on the rebrand share loads, with one target per printed demo marker.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devdb/device_database.h"
#include "devdb/target_test_pattern.h"

namespace {

using devdb::TargetKind;

TEST(DemoDeviceDatabase, LoadsWithTheDemoMarkerNames) {
    // LUMORA_SOURCE_DIR has to come from the build as a string; with it the test finds the pair
    // whatever the working directory is.
    const auto db = devdb::LoadDeviceDatabase(std::string(LUMORA_SOURCE_DIR) +
                                              "/demo/tenant/share/KorvexDeviceData.xml");
    ASSERT_TRUE(db) << db.Error();
    std::vector<std::string> images;
    for (const auto& t : db.Targets()) {
        if (t.kind == TargetKind::Image) {
            images.push_back(t.name);
            // Printed-looking pages, kept large enough to track and carrying their features.
            EXPECT_EQ(std::max(t.picture.width, t.picture.height), 512u) << t.name;
            // The optional is tested first, so a target without features fails the check instead
            // of being dereferenced.
            EXPECT_TRUE(t.features && t.features->points.size() > 300) << t.name;
        }
    }
    // Vectors compare in order, so a new or moved image marker in the pair has to be entered here
    // at the same position.
    const std::vector<std::string> expected = {
        "page_video_loop",    "screen_video_once", "chroma_video", "inactive_video",
        "premium_video",      "robot_3d",          "optin_phone",  "optin_email",
        "optin_both",         "callin_phone",      "callin_email", "callin_web",
        "callin_web_external"};
    EXPECT_EQ(images, expected);
    // The mug must be the last target. Being a cylinder, it was left out of images above.
    const auto& mug = db.Targets().back();
    EXPECT_EQ(mug.name, "cylinder_mug");
    EXPECT_EQ(mug.kind, TargetKind::Cylinder);
    EXPECT_EQ(mug.side_length, 9.5f);
    // Equal diameters mean straight sides; 8.0 and 9.5 are exact as floats, so plain equality
    // works.
    EXPECT_EQ(mug.top_diameter, 8.0f);
    EXPECT_EQ(mug.bottom_diameter, 8.0f);
    EXPECT_FALSE(mug.picture.pixels.empty());  // its label, unrolled
}

// The name acts as the seed and the number as the side, so 64 gives 64 * 64 = 4096 pixels.
TEST(TargetTestPattern, IsTheSameForOneSeedAndDiffersBetweenSeeds) {
    const auto a = devdb::MakeTargetTestPattern("page_video_loop", 64);
    EXPECT_EQ(a.width, 64u);
    EXPECT_EQ(a.pixels.size(), 64u * 64u);
    EXPECT_EQ(a.pixels, devdb::MakeTargetTestPattern("page_video_loop", 64).pixels);
    EXPECT_NE(a.pixels, devdb::MakeTargetTestPattern("chroma_video", 64).pixels);
}

}  // namespace

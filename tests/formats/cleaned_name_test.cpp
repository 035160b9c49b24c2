/*
 * Checks the two name reductions side by side: both lowercase ASCII letters, keep digits and drop
 * spaces, dashes and non-ASCII letters, while the underscore survives only in the cloud asset
 * form.
 */
#include "formats/cleaned_name.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanedName, CatalogueNamesKeepOnlyAsciiLettersAndDigits) {
    EXPECT_EQ(core::CleanedName("Solar System-2"), "solarsystem2");
    EXPECT_EQ(core::CleanedName("Ünïcode_Model"), "ncodemodel");
    EXPECT_EQ(core::CleanedName("  ..--"), "");
    EXPECT_EQ(core::CleanedName("ABC123xyz"), "abc123xyz");
}

TEST(CleanedName, CloudAssetNamesAlsoKeepUnderscores) {
    EXPECT_EQ(core::CleanedCloudAssetName("My Model-2"), "mymodel2");
    EXPECT_EQ(core::CleanedCloudAssetName("Ünïcode_Model"), "ncode_model");
    EXPECT_EQ(core::CleanedCloudAssetName("__A b__"), "__ab__");
}

}  // namespace

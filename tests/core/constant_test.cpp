/*
 * Checks the process-wide settings: the shipped values, the URLs composed from four base
 * addresses, the rejection of bad bases and the return to the shipped state. Configure checks the
 * bases and then rebuilds the URLs derived from them, while Reset also restores flags, texts and
 * lists that were assigned directly. Since this state is static, the fixture resets it after each
 * test so that no test sees another's changes.
 */
#include "core/constant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "build_settings.h"

namespace {

class ConstantTest : public ::testing::Test {
  protected:
    // GoogleTest runs TearDown even when an assertion ended the test early, so a failure cannot
    // leave changed settings behind.
    void TearDown() override { Constant::Reset(); }
};

TEST_F(ConstantTest, ShippedValuesComeFromTheBuildSettings) {
    const std::string share = std::string(build_settings::kShareHost) + "/Shared/Rebrand/Lumora";
    // The site address is joined with paths that begin with a slash, so it must not end in one
    // itself.
    const std::string site = build_settings::kAccountSite;
    EXPECT_EQ(Constant::BASE_URL, build_settings::kContentServer);
    EXPECT_EQ(Constant::APP_URL, "AppAPIV6.17");
    EXPECT_EQ(Constant::REBRAND_ID, "Lumora");
    EXPECT_EQ(Constant::LUMORA_API, build_settings::kAccountApi);
    EXPECT_EQ(Constant::LUMORA_FORGOT, site + "/my-account/lost-password/");
    EXPECT_EQ(Constant::LUMORA_REGISTER, site + "/subscribe/");
    EXPECT_EQ(Constant::LUMORA_URL, site);
    EXPECT_EQ(Constant::CYLINDER_TIMESTAMP, share + "/getTimeStamp.php");
    EXPECT_EQ(Constant::CYLINDER_DAT, share + "/KorvexDeviceData.dat");
    EXPECT_EQ(Constant::CYLINDER_XML, share + "/KorvexDeviceData.xml");
    EXPECT_EQ(Constant::GETTING_STARTED, share + "/Getting-Started.php");
    EXPECT_EQ(Constant::PRIVACY_POLICY, share + "/Privacy-Policy.php");
    EXPECT_EQ(Constant::IOS_UPDATE, share + "/Update-iOS.php");
    EXPECT_EQ(Constant::ANDROID_UPDATE, share + "/Update-Android.php");
    EXPECT_EQ(Constant::MAINMENU_PATH, share + "/getMainMenu.php");
    EXPECT_EQ(Constant::SIDEMENU_PATH, share + "/getSideMenu.php");
    EXPECT_EQ(Constant::PRIMARY_COLOR, "#00adef");
    EXPECT_EQ(Constant::PLAYPAUSE_COLOR, "#00adef");
    EXPECT_EQ(Constant::BACKGROUND_COLOR, "#00adef");
    EXPECT_FALSE(Constant::SHOW_REGISTER);
    EXPECT_TRUE(Constant::SHOW_MARKERLESS);
    EXPECT_TRUE(Constant::SHOW_MAINMENU);
    EXPECT_FALSE(Constant::isSDK);
}

TEST_F(ConstantTest, ConfigureRecomposesEveryUrlFromTheNewBases) {
    // Each base has its own port, so a URL composed from the wrong one fails its comparison. The
    // share host carries a trailing slash on purpose, and the account site has none.
    Constant::Configure({"https://127.0.0.1:8443/", "https://127.0.0.1:8444/",
                         "https://127.0.0.1:8445/api/", "https://127.0.0.1:8446"});
    // The content server and the account API keep their closing slash, because callers append a
    // path directly, as in BASE_URL + "AppAPIV6.17/...".
    EXPECT_EQ(Constant::BASE_URL, "https://127.0.0.1:8443/");
    EXPECT_EQ(Constant::LUMORA_API, "https://127.0.0.1:8445/api/");
    // A trailing slash on a host is dropped, so no path gets a double slash.
    EXPECT_EQ(Constant::CYLINDER_DAT,
              "https://127.0.0.1:8444/Shared/Rebrand/Lumora/KorvexDeviceData.dat");
    EXPECT_EQ(Constant::SIDEMENU_PATH,
              "https://127.0.0.1:8444/Shared/Rebrand/Lumora/getSideMenu.php");
    EXPECT_EQ(Constant::LUMORA_REGISTER, "https://127.0.0.1:8446/subscribe/");
    EXPECT_EQ(Constant::LUMORA_FORGOT, "https://127.0.0.1:8446/my-account/lost-password/");
}

TEST_F(ConstantTest, ConfigureRejectsBadBasesNamingTheSettingAndChangesNothing) {
    const ConstantBases good = Constant::DefaultBases();
    struct Case {
        ConstantBases bases;
        const char* setting;
    };
    const Case cases[] = {
        {{"http://c.example/", good.share_host, good.account_api, good.account_site},
         "content_server"},
        {{"https://c.example", good.share_host, good.account_api, good.account_site},
         "content_server"},
        {{"https://c.example/x y/", good.share_host, good.account_api, good.account_site},
         "content_server"},
        {{good.content_server, "ftp://s.example", good.account_api, good.account_site},
         "share_host"},
        {{good.content_server, "https://", good.account_api, good.account_site}, "share_host"},
        {{good.content_server, good.share_host, "https://a.example/api", good.account_site},
         "account_api"},
        {{good.content_server, good.share_host, "http://a.example/api/", good.account_site},
         "account_api"},
        {{good.content_server, good.share_host, good.account_api, ""}, "account_site"},
    };
    for (const Case& c : cases) {
        try {
            Constant::Configure(c.bases);
            // Reached only when Configure did not throw; without it an accepted bad base would let
            // the case pass unnoticed.
            ADD_FAILURE() << "accepted bases for " << c.setting;
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(c.setting));
        }
        // Checked after each case, because a partial update would leave some URLs on the new bases
        // and others on the old ones.
        EXPECT_EQ(Constant::BASE_URL, good.content_server);
        EXPECT_EQ(Constant::LUMORA_API, good.account_api);
    }
}

TEST_F(ConstantTest, ResetRestoresShippedStateAfterATestChangedIt) {
    Constant::Configure(
        {"https://x.example/", "https://y.example", "https://z.example/api/", "https://w.example"});
    // The two flags ship with opposite values, true here and false for isSDK, so a Reset that gave
    // both the same value would fail.
    Constant::SHOW_MAINMENU = false;
    Constant::isSDK = true;
    Constant::MARKER_NAME = "Page1";
    Constant::PN_DATETIME = "2024-01-01";
    Constant::socialURLList = {"https://a"};
    Constant::sideMenuColor = {"#fff"};

    Constant::Reset();

    EXPECT_EQ(Constant::BASE_URL, build_settings::kContentServer);
    EXPECT_TRUE(Constant::SHOW_MAINMENU);
    EXPECT_FALSE(Constant::isSDK);
    EXPECT_EQ(Constant::MARKER_NAME, "");
    EXPECT_EQ(Constant::PN_DATETIME, "");
    EXPECT_TRUE(Constant::socialURLList.empty());
    EXPECT_TRUE(Constant::sideMenuColor.empty());
}

}  // namespace

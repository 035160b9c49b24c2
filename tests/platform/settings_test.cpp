// Settings: compiled-in defaults, strict keys and types, URL shapes, device id kept.

#include "platform/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "build_settings.h"
#include "platform/device_identity.h"
#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

TEST(Settings, DefaultsComeFromTheBuildAndAreValid) {
    // An empty object replaces no key, so every value read below is a default.
    const Settings settings = Settings::FromJsonText("{}");
    EXPECT_EQ(settings.content_server, build_settings::kContentServer);
    EXPECT_EQ(settings.share_host, build_settings::kShareHost);
    EXPECT_EQ(settings.account_api, build_settings::kAccountApi);
    EXPECT_EQ(settings.account_site, build_settings::kAccountSite);
    EXPECT_EQ(settings.probe_url, build_settings::kProbeUrl);
    EXPECT_EQ(settings.app_version, build_settings::kAppVersion);
    EXPECT_EQ(settings.ca_file, "");
    EXPECT_TRUE(settings.IsAndroid());
    EXPECT_NO_THROW(settings.Validate());
}

TEST(Settings, FileAndOverridesReplaceOnlyTheirKeys) {
    Settings settings = Settings::FromJsonText(
        R"({"content_server": "https://127.0.0.1:8443/", "platform": "iPhonePlayer"})");
    // Overrides apply on top of what the JSON text set, and keys named by neither keep the build's
    // value.
    settings.Override({{"app_version", "2.6"}});
    EXPECT_EQ(settings.content_server, "https://127.0.0.1:8443/");
    EXPECT_FALSE(settings.IsAndroid());
    EXPECT_EQ(settings.app_version, "2.6");
    EXPECT_EQ(settings.share_host, build_settings::kShareHost);
}

TEST(Settings, BadInputIsAnErrorNamingTheKey) {
    struct Case {
        const char* json;
        const char* message_fragment;
    };
    // Most entries spoil a single key and expect its quoted name in the message. The last two are
    // wrong as a whole document, so there is no key to name.
    const Case cases[] = {
        {R"({"content_sever": "https://a/"})", "\"content_sever\": unknown key"},
        {R"({"app_version": 2.5})", "\"app_version\": must be a text"},
        {R"({"content_server": "http://a/"})", "\"content_server\": must be an https URL"},
        {R"({"content_server": "https://a"})", "\"content_server\": must end with \"/\""},
        {R"({"share_host": "https://share/"})", "\"share_host\": must not end"},
        {R"({"account_api": "https://accounts/"})", "\"account_api\": must end with \"/api/\""},
        {R"({"ca_file": "/no/such/ca.pem"})", "\"ca_file\": no such file"},
        {R"({"platform": ""})", "\"platform\""},
        {R"({"video_player": "vlc"})", "\"video_player\": must be \"sim\" or \"ffmpeg\""},
        {R"([1])", "JSON object"},
        {R"({"a": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        try {
            Settings::FromJsonText(c.json);
            // Reached only when bad input was accepted. ADD_FAILURE does not stop the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const SettingsError& error) {
            // Only SettingsError is caught; an exception of another type would leave the loop and
            // fail the test.
            EXPECT_NE(std::string(error.what()).find(c.message_fragment), std::string::npos)
                << c.json << " -> " << error.what();
        }
    }
}

TEST(Settings, ABrokenFileNamesItsLineAndColumn) {
    test_support::TempDir dir;
    const auto file = dir.Path() / "lumora.json";
    std::ofstream(file) << "{\n  \"camera\": \"v4l2:0\",\n  \"floor_height\": 1.4,,\n}\n";
    try {
        Settings::FromFile(file);
        ADD_FAILURE() << "accepted";
    } catch (const SettingsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  file.string() +
                      ":3:23: syntax error while parsing object key - unexpected ','; "
                      "expected string literal");
    }
}

TEST(Settings, AFailedOverrideChangesNothing) {
    Settings settings = Settings::Defaults();
    // The valid key comes before the unknown one, so code that applied entries one by one would
    // already have changed app_version when it threw. All entries have to be checked before one
    // takes effect.
    EXPECT_THROW(settings.Override({{"app_version", "3.0"}, {"bogus", "x"}}), SettingsError);
    EXPECT_EQ(settings.app_version, build_settings::kAppVersion);
}

TEST(Settings, GeneratedDeviceIdIsKeptInTheDataFolder) {
    test_support::TempDir dir;
    Settings settings = Settings::Defaults();
    settings.data_dir = dir.Path().string();
    const std::string first = ResolveDeviceId(settings);
    EXPECT_EQ(first.size(), 32u);
    // The second call must find the id kept under data_dir and not generate another.
    EXPECT_EQ(ResolveDeviceId(settings), first);
    // An id given in the settings takes precedence over the one already stored in the folder.
    settings.device_id = "fixed-device";
    EXPECT_EQ(ResolveDeviceId(settings), "fixed-device");
}

}  // namespace
}  // namespace platform

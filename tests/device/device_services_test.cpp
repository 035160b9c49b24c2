// The connectivity watcher, the location provider and the version check in the scanner scene,
// on the virtual clock with the simulated phone.
#include <gtest/gtest.h>

#include "core/constant.h"
#include "device/app_update_handler.h"
#include "device/internet_checker.h"
#include "device/location_handler.h"
#include "engine/scene_manager.h"
#include "engine/ui/text.h"
#include "tests/support/world.h"

namespace {

using platform::LocationStatus;
using platform::ReachabilityStatus;

// Follows the ten-second probe interval on the virtual clock. The alert is up at 0.1 s; the
// network returns then, but at 9.6 s no new probe has run. At 10.2 s the second probe has hidden
// the alert, and at 20.2 s the next one has found the network gone again.
TEST(InternetChecker, AWalledGardenCountsAsOfflineUntilAProbeFindsTheNetwork) {
    test_support::World world;
    world.device().reachability.SetNetwork(ReachabilityStatus::WalledGarden);
    world.Start();
    world.Advance(0.1);
    EXPECT_TRUE(world.Shown("InternetChecker.panel_Alert"));
    EXPECT_EQ(
        world.Object("InternetChecker.txtDiscription").GetComponent<engine::ui::Text>()->text(),
        "No Network Connectivity");
    // The interval read here is what the waiting times below rest on; if it changes, they must
    // change too.
    const auto& config = world.device().reachability.Config();
    EXPECT_EQ(config.interval_seconds, 10.0);
    EXPECT_EQ(config.timeout_seconds, 10.0);
    EXPECT_FALSE(config.log_output);

    world.device().reachability.SetNetwork(ReachabilityStatus::Reachable);
    world.Advance(9.5);
    EXPECT_TRUE(world.Shown("InternetChecker.panel_Alert"));  // stays until the next probe
    world.Advance(0.6);
    EXPECT_FALSE(world.Shown("InternetChecker.panel_Alert"));
    world.device().reachability.SetNetwork(ReachabilityStatus::NotReachable);
    world.Advance(10.0);
    EXPECT_TRUE(world.Shown("InternetChecker.panel_Alert"));
}

// Loading the scene again must not leave a second copy of either service, and both Instance
// handles must still refer to a live object.
TEST(InternetChecker, SurvivesScannerReloadsWithoutDuplicates) {
    test_support::World world;
    world.Start();
    world.runtime().scenes().LoadScene("Main");
    world.Advance(0.1);
    EXPECT_EQ(world.runtime().scenes().FindObjectsByName("InternetChecker").size(), 1u);
    EXPECT_EQ(world.runtime().scenes().FindObjectsByName("LocationHandler").size(), 1u);
    EXPECT_TRUE(InternetChecker::Instance);
    EXPECT_TRUE(LocationHandler::Instance);
}

// One scripted outcome of the simulated location service and what the handler must have made of it
// by check_at. An expected latitude of 0 means that no reading was taken over, since the script
// always offers 52.5.
struct LocationCase {
    LocationStatus outcome;
    double fix_after;
    double check_at;  // seconds after start when the result is read
    float latitude;
    const char* log_line;  // "" = none
};

TEST(LocationHandler, AttemptOutcomes) {
    // The service is started about 3 s after the scene, so a fix after 5 s is there at 8 s and is
    // read at 8.2. A fix after 19.5 s comes at 22.5, ahead of the time-out at 23, and still loses:
    // it counts only when a check sees it, and no further check falls in between.
    const LocationCase cases[] = {
        {LocationStatus::Running, 0.0, 3.2, 52.5f, ""},  // running at the first check
        {LocationStatus::Running, 5.0, 8.2, 52.5f, ""},  // a fix in the fifth second
        {LocationStatus::Failed, 0.0, 3.2, 0.0f, "Unable to determine device location"},
        {LocationStatus::Stopped, 0.0, 3.2, 52.5f, ""},  // stopped: its last reading
        {LocationStatus::Running, 1000.0, 23.2, 0.0f, "Timed out"},
        {LocationStatus::Running, 19.5, 23.2, 0.0f, "Timed out"},  // just too late
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check_at);
        test_support::World world;
        world.device().location.Script(c.outcome, {52.5f, 13.4f}, c.fix_after);
        world.Start();
        world.Advance(2.8);
        EXPECT_EQ(LocationHandler::Instance->latitude, 0.0f);  // nothing before 3 s
        EXPECT_EQ(world.device().location.Starts(), 0);
        // check_at counts from the start, and 2.8 s of it have already passed.
        world.Advance(c.check_at - 2.8);
        EXPECT_EQ(world.device().location.Starts(), 1);
        EXPECT_EQ(LocationHandler::Instance->latitude, c.latitude);
        // Without an expected line only the time-out message is ruled out; otherwise the line must
        // appear exactly once.
        if (std::string(c.log_line).empty()) {
            EXPECT_FALSE(world.log.Contains("Timed out"));
        } else {
            EXPECT_EQ(world.log.Count(c.log_line), 1);
        }
    }
}

// No script is set, and the phone left to itself gives no fix in time. With the start at 3 s and
// twenty checks a second apart, the time-out falls at 23 s: absent at 22.9, logged by 23.1.
TEST(LocationHandler, TimesOutAfterTwentyChecksNotBefore) {
    test_support::World world;
    world.Start();
    world.Advance(22.9);
    EXPECT_FALSE(world.log.Contains("Timed out"));
    world.Advance(0.2);
    EXPECT_EQ(world.log.Count("Timed out"), 1);
}

TEST(LocationHandler, EveryFocusChangeStartsAnotherAttempt) {
    test_support::World world;
    world.device().location.Script(LocationStatus::Running, {1.5f, 2.5f}, 0.0);
    world.Start();
    // Losing focus counts as a change just as gaining it does, so these two calls and the scene's
    // own start make three attempts, all of them begun by 3.2 s.
    world.runtime().SetFocus(false);
    world.runtime().SetFocus(true);
    world.Advance(3.2);
    EXPECT_EQ(world.device().location.Starts(), 3);
    EXPECT_EQ(LocationHandler::Instance->longitude, 2.5f);
}

// Stops after "t=", so the route and the request lookup match whatever value and further
// parameters the app appends.
std::string VersionPrefix() {
    return Constant::BASE_URL + "AppAPIV6.17/get-current-version.php?t=";
}

// Gives a test a world in which the version check has already run. The reply, the app version and
// the SDK flag must be set before Start(), and the 0.1 s after it leaves time for the request and
// its answer.
struct VersionWorld : test_support::World {
    // `sdk`: the build's isSDK flag (set after the world has reset Constant).
    explicit VersionWorld(const std::string& reply, const std::string& app_version = "2.5",
                          bool sdk = false) {
        web().RoutePrefix(VersionPrefix(), {.status = 200, .body = reply});
        device().device.app_version = app_version;
        Constant::isSDK = sdk;
        Start();
        Advance(0.1);
    }
    bool Prompted() { return Shown("AppUpdateHandler.updateAlert"); }
};

// Versions compare as numbers: as text, "10.0" would sort below "2.5" and not prompt. An equal
// version does not prompt either.
TEST(AppUpdateHandler, OnlyAHigherServerVersionPrompts) {
    struct Case {
        const char* server;
        bool prompts;
    } cases[] = {{"2.6", true}, {"2.5", false}, {"2.4", false}, {"10.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        VersionWorld world(std::string(R"({"error_code":200,"version":")") + c.server + "\"}");
        EXPECT_EQ(world.Prompted(), c.prompts);
        // The flag is static and the first case sets it, so the second case also shows that it
        // does not carry over into a new world.
        EXPECT_EQ(AppUpdateHandler::isAppUpdate, c.prompts);
        // Must hold before the next line takes element 0.
        ASSERT_EQ(world.web().RequestsTo(VersionPrefix()).size(), 1u);
        const std::string url = world.web().RequestsTo(VersionPrefix())[0].url;
        EXPECT_TRUE(url.ends_with("&rebrand_id=Lumora")) << url;
        EXPECT_EQ(
            world.Object("AppUpdateHandler.appVersion").GetComponent<engine::ui::Text>()->text(),
            "2.5");
    }
}

TEST(AppUpdateHandler, RepliesItCannotUseChangeNothing) {
    // The first reply offers a higher version but reports an error code. "2.6.1" would beat 2.5 if
    // its leading 2.6 were accepted, so the whole text has to be a number.
    const std::string replies[] = {R"({"error_code":500,"version":"9.9"})",
                                   R"({"error_code":200,"version":"nine"})",
                                   R"({"error_code":200,"version":"2.6.1"})",
                                   R"({"error_code":200})",
                                   "[]",
                                   "not json"};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        VersionWorld world(reply);
        EXPECT_FALSE(world.Prompted());
    }
}

// The server's 2.6 would prompt against 2.5, but the "-beta" ending makes the app's own version
// unusable, and the check stops before any request.
TEST(AppUpdateHandler, AnAppVersionThatIsNotANumberSendsNothing) {
    VersionWorld world(R"({"error_code":200,"version":"2.6"})", "2.5-beta");
    EXPECT_TRUE(world.web().RequestsTo(VersionPrefix()).empty());
    EXPECT_FALSE(world.Prompted());
}

TEST(AppUpdateHandler, TheSdkBuildSendsNothing) {
    VersionWorld world(R"({"error_code":200,"version":"9.0"})", "2.5", true);
    EXPECT_TRUE(world.web().RequestsTo(VersionPrefix()).empty());
    // The missing log line shows that the check ends before its first message, not just before the
    // request.
    EXPECT_FALSE(world.log.Contains("=== CheckAppVersion ==="));
    EXPECT_FALSE(world.Prompted());
}

TEST(AppUpdateHandler, UpdateOpensThePlatformsPageAndCancelQuits) {
    for (const bool android : {true, false}) {
        VersionWorld world(R"({"error_code":200,"version":"2.6"})");
        // Set after the prompt is already up, so the button has to look at the platform when it is
        // pressed.
        world.device().device.is_android = android;
        world.Call("AppUpdateHandler.BtnUpdate");
        ASSERT_EQ(world.device().url_opener.Opened().size(), 1u);
        EXPECT_EQ(world.device().url_opener.Opened()[0],
                  android ? Constant::ANDROID_UPDATE : Constant::IOS_UPDATE);
        // Opening the store page leaves the prompt in place; only the cancel button asks the app
        // to quit.
        EXPECT_TRUE(world.Prompted());
        world.Call("AppUpdateHandler.BtnCancel");
        EXPECT_TRUE(world.device().device.quit);
    }
}

}  // namespace

// The simulated device services: timing on the virtual clock and events as the app sees them.

#include <gtest/gtest.h>

#include "platform/sim/sim_ar_ground_plane.h"
#include "platform/sim/sim_ar_tracker.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_device.h"
#include "platform/sim/sim_image_loader.h"
#include "platform/sim/sim_location.h"
#include "platform/sim/sim_push.h"
#include "platform/sim/sim_reachability.h"
#include "platform/sim/sim_social_login.h"
#include "platform/sim/sim_url_opener.h"
#include "platform/sim/sim_video_player.h"

namespace platform {
namespace {

TEST(SimReachability, ProbesAtTheIntervalAndReportsChangesFirst) {
    double now = 0.0;
    // The clock is a lambda reading the local now by reference, so assigning to now is all it
    // takes to move time.
    SimReachability reachability([&] { return now; });
    std::vector<std::string> events;
    const auto changed = reachability.StatusChanged().Add(
        [&](ReachabilityStatus s) { events.push_back(std::string("changed ") + ToString(s)); });
    const auto probed = reachability.ProbeFinished().Add(
        [&](ReachabilityStatus s) { events.push_back(std::string("probe ") + ToString(s)); });
    reachability.Configure({.interval_seconds = 10.0, .timeout_seconds = 10.0});
    reachability.SetNetwork(ReachabilityStatus::NotReachable);
    reachability.StartPeriodicProbing();
    reachability.ProbeNow();
    reachability.Pump();
    reachability.SetNetwork(ReachabilityStatus::Reachable);
    // About a hundred pumps, the last near 10.0, which makes exactly one periodic probe due. The
    // bound lies halfway between 10.0 and 10.1, so rounding in the repeated additions cannot
    // change the number of pumps.
    for (now = 0.1; now < 10.05; now += 0.1)
        reachability.Pump();
    // Comparing the whole list fixes the order, each change before the probe that goes with it,
    // and also rules out extra events.
    EXPECT_EQ(events, (std::vector<std::string>{"changed NotReachable", "probe NotReachable",
                                                "changed Reachable", "probe Reachable"}));
}

TEST(SimLocation, StaysInitializingUntilTheScriptedFix) {
    double now = 0.0;
    SimLocation location([&] { return now; });
    // Scripting a fix does not start the service: the status stays Stopped until Start, and the
    // 2.0 seconds run from there.
    location.Script(LocationStatus::Running, {52.5f, 13.4f}, 2.0);
    EXPECT_EQ(location.Status(), LocationStatus::Stopped);
    location.Start();
    now = 1.9;
    EXPECT_EQ(location.Status(), LocationStatus::Initializing);
    EXPECT_EQ(location.LastReading().latitude, 0.0f);
    // The due time itself counts as arrived. No Pump is needed, because the status follows the
    // clock at the moment it is asked for.
    now = 2.0;
    EXPECT_EQ(location.Status(), LocationStatus::Running);
    EXPECT_EQ(location.LastReading().longitude, 13.4f);
}

TEST(SimArTracker, StatusChangesReachSubscribersWithThePreviousStatus) {
    SimArTracker tracker;
    tracker.InitializeRuntime();
    tracker.EnableCamera();
    // Describes the two targets that the load below yields; they are counted once the dataset is
    // active.
    tracker.PrepareDataset(
        {{.name = "page12", .kind = TargetKind::Image},
         {.name = "mug", .kind = TargetKind::Cylinder, .cylinder = {10.0f, 6.0f, 5.0f}}});
    const DatasetLoad load = tracker.LoadDataset("/data/Database/DeviceData.xml");
    // Fatal, because the activation that follows needs a dataset from a successful load.
    ASSERT_TRUE(load.Ok());
    ASSERT_TRUE(tracker.ActivateDataset(load.dataset));
    EXPECT_EQ(tracker.Targets().size(), 2u);
    std::vector<TargetStatusChange> changes;
    auto subscription = tracker.SubscribeStatus(
        "page12", [&](const TargetStatusChange& c) { changes.push_back(c); });
    // Of the four SetStatus calls from here on, two reach the subscriber: the one for "mug"
    // concerns another target, and the last comes after Reset has ended the subscription.
    tracker.SetStatus("page12", TargetStatus::Tracked);
    tracker.SetStatus("mug", TargetStatus::Tracked);
    tracker.SetStatus("page12", TargetStatus::NoPose);
    subscription.Reset();
    tracker.SetStatus("page12", TargetStatus::Tracked);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].previous, TargetStatus::Tracked);
    EXPECT_EQ(changes[1].current, TargetStatus::NoPose);
    EXPECT_FALSE(IsFound(TargetStatus::Limited));
    EXPECT_TRUE(IsFound(TargetStatus::ExtendedTracked));
    // Arms a failure for the next load, which then returns the given text as its error.
    tracker.FailNextLoad("bad file");
    EXPECT_EQ(tracker.LoadDataset("/x.xml").error, "bad file");
}

TEST(SimPushAndSocialLogin, CallbacksArriveOnTheNextPumpNotInsideTheCall) {
    SimPush push;
    std::vector<std::string> seen;
    const auto tokens = push.TokenReceived().Add(
        [&](const std::string&, const std::string& token) { seen.push_back("token " + token); });
    // Records the value of the first data pair, so the message sent below shows up as its date.
    const auto messages =
        push.MessageReceived().Add([&](const PushMessage& m) { seen.push_back(m.data[0].second); });
    push.SendToken("tok123");
    push.SendMessage({.sender = "s", .notification = {}, .data = {{"datetime", "2024-05-01"}}});
    // Both sends only queue. Code that relied on a callback inside the call would pass here by
    // accident and break on delivery a frame later.
    EXPECT_TRUE(seen.empty());
    push.Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"token tok123", "2024-05-01"}));

    SimSocialLogin social;
    bool initialized = false;
    social.Initialize([&] { initialized = true; }, nullptr);
    EXPECT_FALSE(initialized);
    // Initialization and login each need a pump of their own, since the login is requested only
    // after the first one has completed.
    social.Pump();
    EXPECT_TRUE(social.IsInitialized());
    std::string raw;
    social.LogInWithReadPermissions({"public_profile", "email"},
                                    [&](const SocialLoginResult& r) { raw = r.raw_result; });
    social.Pump();
    EXPECT_FALSE(raw.empty());
    EXPECT_TRUE(social.IsLoggedIn());
}

// Unlike the test above, a pump runs here while nobody listens, and it must not use up the token.
TEST(SimPushAndSocialLogin, ATokenGivenBeforeTheAppListensWaitsForItsFirstListener) {
    SimPush push;
    push.SendToken("early-token");
    push.Pump();  // the app's first frame pumps before its components start
    std::vector<std::string> seen;
    const auto tokens = push.TokenReceived().Add(
        [&](const std::string&, const std::string& token) { seen.push_back(token); });
    // Adding the listener does not deliver by itself; the waiting token still comes with the next
    // pump.
    EXPECT_TRUE(seen.empty());
    push.Pump();
    EXPECT_EQ(seen, std::vector<std::string>{"early-token"});
    push.Pump();
    EXPECT_EQ(seen.size(), 1u);  // delivered once
}

TEST(SimRecorders, RecordWhatTheAppAsked) {
    SimBrowser browser;
    browser.Open("https://share.example/Privacy-Policy.php", {.page_title = "Privacy Policy"});
    EXPECT_TRUE(browser.IsOpen());
    browser.Close();
    EXPECT_FALSE(browser.IsOpen());
    // The record of opened pages outlives Close, so a test can look at the options afterwards.
    EXPECT_EQ(browser.Pages()[0].options.page_title, "Privacy Policy");

    SimUrlOpener opener;
    opener.Open("tel:+4912345");
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"tel:+4912345"});

    SimImageLoader images;
    int loaded = 0;
    images.Load("https://a/t.png", {true, 600}, [&](const LoadedImage&) { ++loaded; });
    // Deliver returns how many waiting loads it finished. The first call completes the single
    // request, so the second finds none and the callback count stays at 1.
    EXPECT_EQ(images.Deliver("https://a/t.png"), 1);
    EXPECT_EQ(images.Deliver("https://a/t.png"), 0);
    EXPECT_EQ(loaded, 1);

    SimDevice device;
    // The permission is granted with no pump in between, unlike the push and login callbacks.
    device.RequestPermission(kCameraPermission);
    device.MoveTaskToBack();
    EXPECT_TRUE(device.HasPermission(kCameraPermission));
    EXPECT_EQ(device.moved_to_back, 1);

    SimVideoPlayer video;
    int ready = 0;
    const auto listener = video.Ready().Add([&] { ++ready; });
    video.Load("https://c/Video/a.mp4");
    // Calls the Ready listeners directly, so this test needs neither a clock nor a pump.
    video.RaiseReady();
    video.Play();
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(video.IsPlaying());

    SimArGroundPlane ground;
    ground.AnchorAtHit("placement", {});
    // Anchoring twice under one name leaves one anchor, not two: a single RemoveAnchor is enough
    // to have none active.
    ground.AnchorAtHit("placement", {});
    EXPECT_TRUE(ground.AnyAnchorActive());
    ground.RemoveAnchor("placement");
    EXPECT_FALSE(ground.AnyAnchorActive());

    SimAudio audio;
    audio.Play("StartScan", 1.0f);
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"StartScan"});
}

// The renderer draws CurrentFrame: from the first frame on a colour-bar pattern, a new serial
// for each video, nothing after an unload.
TEST(SimVideoPlayer, ShowsATestPatternFromTheFirstFrame) {
    double now = 0.0;
    SimVideoPlayer video([&] { return now; });
    video.Load("https://c/Video/a.mp4");
    video.Play();
    // Six pumps, at about 0.0 to 0.5; now is then about 0.6, and the single Pump after the check
    // shows the first frame.
    for (; now < 0.6; now += 0.1)
        video.Pump();
    EXPECT_EQ(video.CurrentFrame().rgba, nullptr);  // ready, first frame not yet shown
    video.Pump();
    const VideoFrame frame = video.CurrentFrame();
    ASSERT_NE(frame.rgba, nullptr);
    EXPECT_EQ(frame.width, 64);
    // Four bytes a pixel and no padding at the end of a row.
    EXPECT_EQ(frame.stride, 64 * 4);
    // Eight bars across 64 pixels are 8 pixels each: pixel 10 falls in bar index 1 and pixel 50 in
    // bar index 6. The offsets are in bytes, hence the factor 4, and both samples lie in the first
    // row.
    const std::uint8_t* yellow = frame.rgba + 10 * 4;  // second bar of eight
    const std::uint8_t* blue = frame.rgba + 50 * 4;    // seventh
    EXPECT_EQ(std::vector<int>(yellow, yellow + 4), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(std::vector<int>(blue, blue + 4), (std::vector<int>{0, 0, 255, 255}));
    video.Load("https://c/Video/b.mp4");
    video.Play();
    // A new load drops the old picture at once, before any pump, so the previous video is not
    // drawn under the new one.
    EXPECT_EQ(video.CurrentFrame().rgba, nullptr);
    // The last pump runs at about 1.3, some 0.7 seconds after this load, which is longer than the
    // first video needed.
    for (int i = 0; i < 8; ++i, now += 0.1)
        video.Pump();
    // Only the serial of the earlier frame is used here; its pixels are not read again after the
    // second load.
    EXPECT_GT(video.CurrentFrame().serial, frame.serial);
    video.Unload();
    EXPECT_EQ(video.CurrentFrame().rgba, nullptr);
}

}  // namespace
}  // namespace platform

// Two trackers on one tracker state: what a scenario tells the scripted tracker reaches the app
// through the camera tracker, and the camera tracker's calls land in the state's record; a
// camera tracker on a state of its own (the desktop's) reports its start at its first pump, so
// the stored device database is loaded in the window too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/vision_ar_tracker.h"
#include "platform/sim/sim_ar_tracker.h"
#include "platform/tracker_state.h"

namespace {

TEST(TrackerState, AScriptedAndACameraTrackerOnOneStateShareTargetsStatusesAndCalls) {
    platform::SimArTracker scripted;
    platform::VisionArTracker camera(scripted.State(), [] { return 0.0; });
    int started = 0;
    std::vector<bool> scanning;
    std::vector<std::string> results;
    std::vector<std::string> changes;
    const auto on_start = camera.Started().Add([&] { ++started; });
    const auto on_scanning =
        camera.CloudScanningChanged().Add([&](bool s) { scanning.push_back(s); });
    const auto on_result = camera.CloudResult().Add(
        [&](const platform::CloudSearchResult& r) { results.push_back(r.target_name); });

    camera.InitializeRuntime();
    EXPECT_FALSE(camera.HasStarted());
    scripted.Pump();
    scripted.Pump();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(camera.HasStarted());

    camera.EnableCamera();
    camera.StartCloudRecognition();
    scripted.RaiseCloudResult({.target_name = "page7"});
    EXPECT_EQ(scanning, std::vector<bool>{true});
    EXPECT_EQ(results, std::vector<std::string>{"page7"});

    scripted.AddTarget({.name = "page1"});
    const auto on_status =
        camera.SubscribeStatus("page1", [&](const platform::TargetStatusChange& c) {
            changes.push_back(std::string(platform::ToString(c.previous)) + ">" +
                              std::string(platform::ToString(c.current)));
        });
    scripted.SetStatus("page1", platform::TargetStatus::Tracked);
    EXPECT_EQ(changes, std::vector<std::string>{"NO_POSE>TRACKED"});
    EXPECT_EQ(camera.FindTarget("page1")->status, platform::TargetStatus::Tracked);
    EXPECT_EQ(scripted.SubscriberCount("page1"), 1);

    camera.TrackCloudResult({.target_name = "page7"}, "ImageTarget");
    EXPECT_EQ(scripted.FindTarget("ImageTarget")->tracked_page, "page7");
    EXPECT_EQ(scripted.Calls(), (std::vector<std::string>{
                                    "InitializeRuntime", "EnableCamera", "StartCloudRecognition",
                                    "TrackCloudResult page7 on ImageTarget"}));
}

TEST(TrackerState, ACameraTrackerOnAStateOfItsOwnStartsAtItsFirstPump) {
    platform::TrackerState state;
    platform::VisionArTracker camera(state, [] { return 0.0; });
    int started = 0;
    const auto on_start = camera.Started().Add([&] { ++started; });
    camera.InitializeRuntime();
    EXPECT_FALSE(camera.HasStarted());
    camera.Pump();
    camera.Pump();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(camera.HasStarted());
    EXPECT_TRUE(camera.Targets().empty());
}

}  // namespace

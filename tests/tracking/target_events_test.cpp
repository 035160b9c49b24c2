// Device-database targets as the camera reports them: which status changes reach the marker
// pipeline as found or lost, the cylinder event order, and what a camera that is off drops.
#include <gtest/gtest.h>

#include "core/constant.h"
#include "scanner/app_manager.h"
#include "tests/tracking/tracking_world.h"
#include "tracking/custom_trackable_event_handler.h"
#include "video/video_play_manager.h"

namespace tracking_test {
namespace {

// One status change and what it must cause. When both flags are false the change ends in the quiet
// branch, which logs "CUSTOM2 tracking lost" and raises no lost event.
struct StatusStep {
    TargetStatus from;
    TargetStatus to;
    bool found;  // AppManager.OnTrackingFound again
    bool lost;   // the lost event raised
};

class TargetEvents : public TrackingWorld {};

TEST_F(TargetEvents, StatusStepsOfAnImageTargetReachThePipelineAsFoundOrLost) {
    // Arriving at Detected, Tracked or ExtendedTracked counts as found. The lost event is raised
    // for Tracked to NoPose; the remaining steps just log. Tracked to Limited is quiet here,
    // whereas the cloud target treats it as a loss.
    const StatusStep steps[] = {
        {TargetStatus::NoPose, TargetStatus::Detected, true, false},
        {TargetStatus::NoPose, TargetStatus::Tracked, true, false},
        {TargetStatus::Tracked, TargetStatus::ExtendedTracked, true, false},
        {TargetStatus::Limited, TargetStatus::Tracked, true, false},
        {TargetStatus::Tracked, TargetStatus::NoPose, false, true},
        {TargetStatus::Detected, TargetStatus::NoPose, false, false},
        {TargetStatus::ExtendedTracked, TargetStatus::NoPose, false, false},
        {TargetStatus::Tracked, TargetStatus::Limited, false, false},
        {TargetStatus::Limited, TargetStatus::NoPose, false, false},
    };
    StartWithLoadedTargets();
    int lost_events = 0;
    world.Object("page1")
        .GetComponent<CustomTrackableEventHandler>()
        ->trackingLostEvent.AddListener([&lost_events](const std::string& name, bool value) {
            if (value && name.compare("page1") == 0)
                ++lost_events;
        });
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(ToString(step.from)) + " -> " + ToString(step.to));
        // Brings the page to the row's starting status if the previous row left it elsewhere. The
        // first row ends at Detected, for example, so the second needs a step back to NoPose.
        if (tracker().FindTarget("page1")->status != step.from)
            See("page1", step.from);
        // Cleared after the preparing step, so that a found or lost report caused by it is not
        // counted for the row.
        world.log.Clear();
        lost_events = 0;
        See("page1", step.to);
        EXPECT_EQ(FoundCalls("page1"), step.found ? 1 : 0);
        EXPECT_EQ(lost_events, step.lost ? 1 : 0);
        EXPECT_EQ(world.log.Count("CUSTOM1 tracking lost"), step.lost ? 1 : 0);
        // Each row that is not found logs exactly one of the two lines, CUSTOM1 with the event or
        // CUSTOM2 without it.
        EXPECT_EQ(world.log.Count("CUSTOM2 tracking lost"), !step.found && !step.lost ? 1 : 0);
    }
}

TEST_F(TargetEvents, AFoundImageTargetHandsItsVideoAndPlaceToThePipeline) {
    StartWithLoadedTargets();
    // Both flags start at the opposite of the expected value, so finding them false afterwards
    // proves that the found image reset them.
    AppManager::Instance->isCloudData = true;
    AppManager::Instance->isCylinder = true;
    See("page2", TargetStatus::Tracked);
    EXPECT_TRUE(world.log.Contains("Trackable page2 TRACKED -- NORMAL"));
    EXPECT_TRUE(world.log.Contains("THIS IS AN IMAGE"));
    EXPECT_TRUE(world.log.Contains("URL " + Constant::BASE_URL + "Video/page2.mp4"));
    // The address is built from the target's name: page2 becomes Video/page2.mp4 below the base
    // address.
    EXPECT_EQ(AppManager::Instance->assets_url, Constant::BASE_URL + "Video/page2.mp4");
    EXPECT_EQ(AppManager::Instance->assets_name, "page2");
    EXPECT_FALSE(AppManager::Instance->isCylinder);
    EXPECT_FALSE(AppManager::Instance->isCloudData);
    // Compares addresses, so the player must refer to this very object and not to another one of
    // the same name.
    EXPECT_EQ(VideoPlayManager::Instance->_ImageRecoTarget.TryGet(), &world.Object("page2"));
    EXPECT_EQ(FoundCalls("page2"), 1);
}

TEST_F(TargetEvents, ACylinderRaisesTheTextEventBeforeTheCylinderEvent) {
    StartWithLoadedTargets();
    auto& handler = *world.Object("mug").GetComponent<CustomTrackableEventHandler>();
    // Both listeners append to this one list, which is what makes the order of the two events
    // visible.
    std::vector<std::string> order;
    handler.trackingFoundEvent.AddListener([&order](std::string name, bool value) {
        order.push_back("found " + name + (value ? " true" : ""));
    });
    handler.trackingFoundEventCylinder.AddListener(
        [&order](engine::GameObject& object, float side, float bottom, float top) {
            order.push_back("cylinder " + object.name() + " " + std::to_string(side) + " " +
                            std::to_string(bottom) + " " + std::to_string(top));
        });
    See("mug", TargetStatus::Detected);
    // The numbers are the mug's side length, bottom diameter and top diameter from SampleTargets,
    // in that order; std::to_string prints six decimals.
    EXPECT_EQ(order, (std::vector<std::string>{"found mug true",
                                               "cylinder mug 9.500000 7.250000 8.000000"}));
    EXPECT_EQ(FoundCalls("mug"), 1);  // through AppManager.OnTrackingDeviceDBFound
    EXPECT_TRUE(AppManager::Instance->isCylinder);
    EXPECT_FALSE(world.log.Contains("THIS IS AN IMAGE"));
    EXPECT_FALSE(AppManager::Instance->isCloudData);
}

TEST_F(TargetEvents, WhatTheCameraSeesWhileItIsOffIsDroppedAndSaysSo) {
    StartWithLoadedTargets();
    // Stopped after the targets are loaded, so page1 is known to the tracker and the camera is the
    // reason for the drop.
    world.Call("StartTracker.Stop_Tracker");
    world.log.Clear();
    See("page1", TargetStatus::Tracked);
    EXPECT_EQ(FoundCalls("page1"), 0);
    EXPECT_TRUE(world.log.Contains("AR tracker: TRACKED of 'page1' dropped: the AR camera is off"));
    // A dropped status is not remembered. The page is still at NoPose, so the same Tracked counts
    // as a change once the camera is back on.
    EXPECT_EQ(tracker().FindTarget("page1")->status, TargetStatus::NoPose);

    CameraOn();
    See("page1", TargetStatus::Tracked);
    EXPECT_EQ(FoundCalls("page1"), 1);
    const auto& calls = tracker().Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetFocusMode ContinuousAuto"), calls.end());
}

TEST_F(TargetEvents, NothingIsSeenBeforeTheRuntimeIsInitialised) {
    // Drives the simulator directly, without starting the world. The camera is enabled and the
    // target added by hand, so the uninitialised runtime remains as the reason for the drop.
    platform::SimArTracker& sim = tracker();
    sim.EnableCamera();
    sim.AddTarget({.name = "poster"});
    sim.SetStatus("poster", TargetStatus::Tracked);
    EXPECT_TRUE(world.log.Contains(
        "AR tracker: TRACKED of 'poster' dropped: the AR runtime is not initialised"));
    EXPECT_EQ(sim.FindTarget("poster")->status, TargetStatus::NoPose);
}

}  // namespace
}  // namespace tracking_test

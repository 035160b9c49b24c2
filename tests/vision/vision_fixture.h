#pragma once
// Shared pieces of the vision tracker tests: a device database of generated printed pages in
// a folder of its own, a vision tracker over a scripted one with the camera on, and a record
// of every status change it raises.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "devdb/device_database.h"
#include "engine/subscription.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/sim/sim_ar_tracker.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_database.h"

namespace vision_test {

namespace fs = std::filesystem;

using lumora::feed::PagePicture;
using lumora::feed::PageTarget;

// A feed page showing the same picture the database holds.
inline lumora::feed::FeedPage FeedPageOf(const std::string& name,
                                         std::vector<lumora::feed::PageKey> keys) {
    lumora::feed::FeedPage page;
    page.name = name;
    page.picture = PagePicture(name);
    page.width = 20.0;
    page.height = 28.28;
    page.keys = std::move(keys);
    return page;
}

struct StatusStep {
    std::string target;
    platform::TargetStatus status;
    double time;
    bool operator==(const StatusStep&) const = default;
};

class VisionTrackerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("lumora_vision_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        tracker_.InitializeRuntime();
        scripted_.Pump();
        tracker_.EnableCamera();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes, loads and activates a database of these pages (and extra targets such as
    // labels); subscribes to each one.
    void LoadPages(const std::vector<std::string>& names, bool with_features = true,
                   std::vector<devdb::DeviceTarget> extra = {}) {
        std::vector<devdb::DeviceTarget> targets;
        for (const auto& name : names)
            targets.push_back(PageTarget(name, with_features));
        for (auto& target : extra) {
            subscriptions_.push_back(tracker_.SubscribeStatus(
                target.name, [this](const platform::TargetStatusChange& change) {
                    steps_.push_back({change.target, change.current, now_});
                }));
            targets.push_back(std::move(target));
        }
        ASSERT_EQ(devdb::WriteDeviceDatabase(targets, folder_ / "DeviceData"), "");
        const auto load = tracker_.LoadDataset(folder_ / "DeviceData.xml");
        ASSERT_TRUE(load.Ok()) << load.error;
        ASSERT_TRUE(tracker_.ActivateDataset(load.dataset));
        for (const auto& name : names) {
            subscriptions_.push_back(
                tracker_.SubscribeStatus(name, [this](const platform::TargetStatusChange& change) {
                    steps_.push_back({change.target, change.current, now_});
                }));
        }
    }

    // Shows every frame of the feed to the tracker; returns the tracker's report per frame.
    // `camera`, when given, changes each rendered frame (k, the picture, its truth) before the
    // tracker sees it: the light, a hand.
    using CameraStep = std::function<void(int, cv::Mat&, const std::vector<platform::TargetPose>&)>;
    std::vector<platform::FrameReport> Play(const lumora::feed::FeedRenderer& renderer,
                                            const CameraStep& camera = {}) {
        std::vector<platform::FrameReport> reports;
        engine::Subscription watch = tracker_.FrameProcessed().Add(
            [&reports](const platform::FrameReport& report) { reports.push_back(report); });
        for (int k = 0; k < renderer.FrameCount(); ++k) {
            now_ = k / renderer.Script().fps;
            auto frame = renderer.Render(k);
            if (camera)
                camera(k, frame.image, frame.truth);
            tracker_.ProcessFrame(lumora::feed::ToCameraFrame(frame.image, k, now_));
        }
        watch = {};
        return reports;
    }

    std::vector<platform::TargetStatus> StatusesOf(const std::string& target) const {
        std::vector<platform::TargetStatus> statuses;
        for (const auto& step : steps_) {
            if (step.target == target)
                statuses.push_back(step.status);
        }
        return statuses;
    }

    fs::path folder_;
    double now_ = 0;
    platform::SimArTracker scripted_;
    platform::VisionArTracker tracker_{scripted_.State(), [this] { return now_; }};
    std::vector<StatusStep> steps_;
    std::vector<engine::Subscription> subscriptions_;
};

}  // namespace vision_test

// The vision tracker on rendered feeds: the statuses a page raises as it enters, is held,
// leaves and comes back, or is swapped for another; how closely its corners follow the truth;
// several pages at once; and what it does without features in the DAT or with the camera off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "tests/vision/vision_fixture.h"
#include "tools/feed/camera_effects.h"

namespace {

using namespace vision_test;
using lumora::feed::FeedRenderer;
using lumora::feed::FeedScript;
using lumora::feed::PageKey;
using platform::TargetStatus;
using ::testing::ElementsAre;

FeedScript SmallFeed(double seconds) {
    FeedScript script;
    script.width = 480;
    script.height = 360;
    script.fps = 15;
    script.seconds = seconds;
    return script;
}

// Largest distance of a reported corner from the truth, or -1 when the page is not reported.
double CornerError(const platform::FrameReport& report, const platform::TargetPose& truth) {
    for (const auto& target : report.targets) {
        if (target.name != truth.name)
            continue;
        double worst = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            worst = std::max(worst, std::hypot(target.corners[i][0] - truth.corners[i][0],
                                               target.corners[i][1] - truth.corners[i][1]));
        }
        return worst;
    }
    return -1;
}

TEST_F(VisionTrackerTest, PageEnteringHeldLeavingAndReturningRaisesTheTrackerStatuses) {
    LoadPages({"page_alpha", "page_beta"});
    FeedScript script = SmallFeed(5.0);
    script.pages.push_back(FeedPageOf("page_alpha", {{0.0, -60, 0, 55},
                                                     {0.6, 0, 0, 55},
                                                     {1.8, 2, 1, 55, 15, 10},
                                                     {2.4, 75, 0, 55},
                                                     {2.41, 400, 0, 55},
                                                     {3.8, 400, 0, 55},
                                                     {3.81, 0, 0, 60},
                                                     {5.0, 1, 0, 60, -10}}));
    const FeedRenderer renderer(script);
    Play(renderer);
    EXPECT_THAT(
        StatusesOf("page_alpha"),
        ElementsAre(TargetStatus::Detected, TargetStatus::Tracked, TargetStatus::ExtendedTracked,
                    TargetStatus::NoPose, TargetStatus::Detected, TargetStatus::Tracked));
    EXPECT_TRUE(StatusesOf("page_beta").empty());
    // Out of view the extended spell lasts about a second.
    const auto extended = std::find_if(steps_.begin(), steps_.end(), [](const StatusStep& s) {
        return s.status == TargetStatus::ExtendedTracked;
    });
    ASSERT_NE(extended, steps_.end());
    const auto lost = std::next(extended);
    EXPECT_NEAR(lost->time - extended->time, 1.0, 0.2);
}

TEST_F(VisionTrackerTest, APageSwappedForAnotherInItsPlaceIsLostAtOnceNotHeld) {
    LoadPages({"page_alpha", "page_beta"});
    FeedScript script = SmallFeed(3.0);
    script.pages.push_back(
        FeedPageOf("page_alpha", {{0.0, 0, 0, 55}, {1.5, 0, 0, 55}, {1.51, 400, 0, 55}}));
    script.pages.push_back(
        FeedPageOf("page_beta", {{0.0, 400, 0, 55}, {1.5, 400, 0, 55}, {1.51, 0, 0, 55}}));
    const FeedRenderer renderer(script);
    Play(renderer);
    // Found before the swap, not found (limited or no pose) within three frames after it.
    double lost = -1;
    bool found_before = false;
    for (const auto& step : steps_) {
        if (step.target != "page_alpha")
            continue;
        if (step.time < 1.5)
            found_before = found_before || platform::IsFound(step.status);
        else if (lost < 0 && !platform::IsFound(step.status))
            lost = step.time;
    }
    EXPECT_TRUE(found_before);
    ASSERT_GE(lost, 0) << "page_alpha is still reported found where page_beta lies";
    EXPECT_LE(lost - 1.5, 3.0 / script.fps + 1e-9);
    // Not a limited spell on the empty place: the page has no pose there any more.
    EXPECT_THAT(StatusesOf("page_alpha"),
                ElementsAre(TargetStatus::Detected, TargetStatus::Tracked, TargetStatus::NoPose));
}

TEST_F(VisionTrackerTest, AStillPageUnderFallingLightAndAMovingHandStaysWhereItIs) {
    LoadPages({"page_alpha"});
    FeedScript script = SmallFeed(2.0);
    script.pages.push_back(
        FeedPageOf("page_alpha", {{0.0, 0, 0, 55, 12, -8, 15}, {2.0, 0, 0, 55, 12, -8, 15}}));
    const FeedRenderer renderer(script);
    const auto reports =
        Play(renderer, [](int k, cv::Mat& image, const std::vector<platform::TargetPose>& truth) {
            ASSERT_EQ(truth.size(), 1u) << "frame " << k << " does not show the page";
            lumora::feed::CameraEffects fx;
            fx.falloff = 0.45;
            fx.falloff_angle = 30;
            fx.jpeg_quality = 85;
            if (k >= 20) {
                fx.hand = 0.25;
                fx.hand_angle = 200 + 3.0 * (k - 20);
            }
            vision::Corners quad{};
            for (std::size_t i = 0; i < 4; ++i)
                quad[i] = cv::Point2f(static_cast<float>(truth[0].corners[i][0]),
                                      static_cast<float>(truth[0].corners[i][1]));
            lumora::feed::ApplyCameraEffects(image, fx, quad, 7);
        });
    std::vector<double> errors;
    for (int k = 3; k < renderer.FrameCount(); ++k) {
        const double error =
            CornerError(reports[static_cast<std::size_t>(k)], renderer.Render(k).truth.at(0));
        if (error >= 0)
            errors.push_back(error);
    }
    ASSERT_GE(errors.size(), 24u) << "the page was reported on too few frames";
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 1.0);
    EXPECT_LT(errors.back(), 3.0);
}

TEST_F(VisionTrackerTest, CornersFollowTheTruthWhileHeldTiltedAndTurned) {
    LoadPages({"page_alpha"});
    FeedScript script = SmallFeed(3.0);
    script.pages.push_back(FeedPageOf("page_alpha", {{0.0, 0, 0, 50},
                                                     {1.0, -3, 2, 48, 30, 0, 10},
                                                     {2.0, 3, -2, 55, -20, 35, -15},
                                                     {3.0, 0, 0, 45, 0, 0, 40}}));
    const FeedRenderer renderer(script);
    const auto reports = Play(renderer);
    std::vector<double> errors;
    for (int k = 0; k < renderer.FrameCount(); ++k) {
        const auto truth = renderer.Render(k).truth;
        ASSERT_EQ(truth.size(), 1u);
        const double error = CornerError(reports[static_cast<std::size_t>(k)], truth[0]);
        if (k >= 2) {
            ASSERT_GE(error, 0) << "frame " << k << " lost the page";
            errors.push_back(error);
        }
    }
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 2.0);
    EXPECT_LT(errors.back(), 8.0);
    // The pose puts the page in front of the camera at about the rendered distance, in the
    // printed units the pose and the target info both give.
    const auto& last = reports.back().targets.at(0);
    EXPECT_NEAR(last.pose[14], 45.0, 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(last.width), 20.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(last.height), 28.28f);
    const auto target = tracker_.FindTarget("page_alpha");
    ASSERT_TRUE(target);
    EXPECT_FLOAT_EQ(target->width, 20.0f);
    EXPECT_FLOAT_EQ(target->height, 28.28f);
}

TEST_F(VisionTrackerTest, FourPagesAreTrackedAtOnce) {
    const std::vector<std::string> names = {"page_one", "page_two", "page_three", "page_four",
                                            "page_five"};
    LoadPages(names);
    FeedScript script = SmallFeed(1.2);
    const double xs[] = {-16, 16, -16, 16};
    const double ys[] = {-12, -12, 12, 12};
    for (std::size_t i = 0; i < 4; ++i) {
        script.pages.push_back(FeedPageOf(
            names[i], {{0.0, xs[i], ys[i], 75, 0, 0, 5.0 * static_cast<double>(i)},
                       {1.2, xs[i] + 1, ys[i], 75, 0, 0, 5.0 * static_cast<double>(i)}}));
    }
    const FeedRenderer renderer(script);
    const auto reports = Play(renderer);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_THAT(StatusesOf(names[i]),
                    ElementsAre(TargetStatus::Detected, TargetStatus::Tracked))
            << names[i];
    }
    EXPECT_TRUE(StatusesOf("page_five").empty());
    EXPECT_EQ(reports.back().targets.size(), 4u);
}

TEST_F(VisionTrackerTest, ALabelRoundACylinderIsFoundWithTheCylindersPose) {
    // A label 10 high round a can 8 across, turned a little about its axis as it is held.
    LoadPages({"page_alpha"}, true, {lumora::feed::LabelTarget("label_soup", 10, 8)});
    FeedScript script = SmallFeed(1.5);
    lumora::feed::FeedPage label;
    label.name = "label_soup";
    label.picture = PagePicture("label_soup", 603, 240);
    label.label = lumora::feed::LabelShape{10, 8, 8};
    label.keys = {{0.0, 1, 0, 22, -10, 8, 0}, {1.5, -1, 1, 23, 10, 8, 4}};
    script.pages.push_back(label);
    const FeedRenderer renderer(script);
    const auto reports = Play(renderer);
    EXPECT_THAT(StatusesOf("label_soup"),
                ElementsAre(TargetStatus::Detected, TargetStatus::Tracked));
    EXPECT_TRUE(StatusesOf("page_alpha").empty());
    const auto truth = renderer.Render(renderer.FrameCount() - 1).truth.at(0);
    ASSERT_EQ(reports.back().targets.size(), 1u);
    const auto& seen = reports.back().targets[0];
    EXPECT_EQ(seen.name, "label_soup");
    // A label is followed by its own points alone (no refinement against the picture): a few
    // pixels off at this size, the pose within a unit and a few degrees.
    EXPECT_LT(CornerError(reports.back(), truth), 10.0);
    // The cylinder's middle where it stands, its axis the way it leans.
    for (std::size_t i = 12; i < 15; ++i)
        EXPECT_NEAR(seen.pose[i], truth.pose[i], 1.0) << i;
    double axis = 0;
    for (std::size_t i = 4; i < 7; ++i)
        axis += seen.pose[i] * truth.pose[i];
    EXPECT_GT(axis, std::cos(10.0 * 3.14159265 / 180.0));
    EXPECT_EQ(seen.width, 0.0);  // a label has no flat printed size
}

TEST_F(VisionTrackerTest, PagesThatShareATitleLineAreNotTakenForThePageInView) {
    // One book's pages: the same running title but for the page number.
    const std::vector<std::string> names = {"chapter_page_1", "chapter_page_2", "chapter_page_3",
                                            "chapter_page_4", "chapter_page_5", "chapter_page_6"};
    LoadPages(names);
    FeedScript script = SmallFeed(2.0);
    script.width = 640;
    script.height = 480;
    script.pages.push_back(
        FeedPageOf("chapter_page_1", {{0.0, 0, 0, 42, 10, 5}, {2.0, 2, 1, 40, -10, 5, 5}}));
    const FeedRenderer renderer(script);
    const auto reports = Play(renderer);
    EXPECT_THAT(StatusesOf("chapter_page_1"),
                ElementsAre(TargetStatus::Detected, TargetStatus::Tracked));
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_TRUE(StatusesOf(names[i]).empty()) << names[i];
    EXPECT_EQ(reports.back().targets.size(), 1u);
}

TEST_F(VisionTrackerTest, DatWithoutFeaturesStillFindsItsPagesAndSaysSoOnce) {
    std::vector<std::string> lines;
    const int sink =
        engine::AddLogSink([&lines](const engine::LogLine& line) { lines.push_back(line.text); });
    LoadPages({"page_alpha", "page_beta"}, /*with_features=*/false);
    engine::RemoveLogSink(sink);
    EXPECT_THAT(lines,
                ::testing::Contains("AR tracker: DeviceData.dat carries no features for 2 targets; "
                                    "computed them at load"));
    FeedScript script = SmallFeed(0.5);
    script.pages.push_back(FeedPageOf("page_beta", {{0.0, 0, 0, 50}, {0.5, 0, 0, 50}}));
    Play(FeedRenderer(script));
    EXPECT_THAT(StatusesOf("page_beta"),
                ElementsAre(TargetStatus::Detected, TargetStatus::Tracked));
}

// A rendered feed that says when it is opened, closed and read.
class WatchedFeed final : public platform::CameraFeed {
  public:
    struct Log {
        int opens = 0;
        int closes = 0;
        int reads = 0;
        bool open = true;
    };
    WatchedFeed(const FeedRenderer& renderer, Log& log) : inner_(renderer), log_(log) {}
    bool Open(std::string& error) override {
        ++log_.opens;
        log_.open = inner_.Open(error);
        inner_.Rewind();  // as a file opened again does
        return log_.open;
    }
    void Close() override {
        ++log_.closes;
        log_.open = false;
        inner_.Close();
    }
    bool IsOpen() const override { return log_.open; }
    std::optional<platform::CameraFrame> Read() override {
        ++log_.reads;
        return inner_.Read();
    }
    double DeclaredFps() const override { return inner_.DeclaredFps(); }
    bool Rewind() override { return inner_.Rewind(); }
    std::string Describe() const override { return "watched feed"; }

  private:
    lumora::feed::RenderedCameraFeed inner_;
    Log& log_;
};

TEST_F(VisionTrackerTest, TheCameraSwitchClosesAndReopensTheSourceAndNothingIsSeenWhileOff) {
    LoadPages({"page_alpha"});
    FeedScript script = SmallFeed(2.0);
    script.pages.push_back(FeedPageOf("page_alpha", {{0.0, 0, 0, 50}, {2.0, 0, 0, 50}}));
    const FeedRenderer renderer(script);
    WatchedFeed::Log log;
    tracker_.AttachFeed(std::make_unique<WatchedFeed>(renderer, log),
                        {.start = 0, .fps = 15, .loop = false, .wait_for_detection = true});
    platform::ArTracker& app_side = tracker_;
    app_side.DisableCamera();
    EXPECT_EQ(log.closes, 1);
    EXPECT_FALSE(log.open);
    for (; now_ < 1.0; now_ += 1.0 / 30)
        tracker_.Pump();
    EXPECT_EQ(log.reads, 0);
    EXPECT_TRUE(steps_.empty());

    app_side.EnableCamera();
    EXPECT_EQ(log.opens, 1);
    EXPECT_TRUE(log.open);
    const double back_on = now_;
    for (; now_ < 2.0; now_ += 1.0 / 30)
        tracker_.Pump();
    // About one frame per 1/15 s from the moment it came back, not the backlog of the pause.
    EXPECT_NEAR(log.reads, 15, 2);
    ASSERT_EQ(steps_.size(), 2u);
    EXPECT_EQ(steps_[0].status, TargetStatus::Detected);
    EXPECT_GE(steps_[0].time, back_on);

    // Off again: no frame is read.
    app_side.DisableCamera();
    const int reads = log.reads;
    for (; now_ < 2.5; now_ += 1.0 / 30)
        tracker_.Pump();
    EXPECT_EQ(log.reads, reads);
    EXPECT_EQ(log.closes, 2);
}

}  // namespace

// Following a real printed page frame to frame: a still page with a hand sweeping over a
// quarter of it stays held where it is (the picture's own patches place it, however little
// of the page the hand leaves to compare overall), and a page taken away is not held on the
// empty desk.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "tests/vision/page_in_frame.h"
#include "tests/vision/real_page_database.h"
#include "tools/feed/camera_effects.h"
#include "vision/page_track.h"

namespace {

using vision_test::PageInFrame;
using vision_test::RealPageDatabase;

// Builds the scene that both tests run on: one desk, one page pose and one camera, from which
// Frame() makes the pictures, Seed() the starting detection and Error() the distance from the true
// corners. Each test starts a track from Seed() and feeds Advance() the last frame's pyramid with
// the new one, then moves the new one into the last one's place. Members are initialised in the
// order they are declared, so `db` has to stay before `picture` and `model`, and `picture` before
// `truth`.
struct StillPage {
    const RealPageDatabase& db = RealPageDatabase::Get();
    const cv::Mat& picture = db.grey[0];
    const vision::TargetModel model = db.pages[0].model;
    const cv::Matx33d truth = PageInFrame(picture.size());
    vision::Camera camera;
    cv::Mat desk;

    StillPage() {
        // The principal point (320, 240) is the middle of the 640 x 480 desk, so the two have to
        // change together, along with the frame size given to FitTarget() in Seed().
        camera.matrix = cv::Matx33d(554, 0, 320, 0, 554, 240, 0, 0, 1);
        desk.create(480, 640, CV_8UC3);
        // The noise is drawn once per StillPage, so the desk has the same texture in all its
        // frames; only the page, the effects and their seed differ between them.
        cv::randu(desk, cv::Scalar::all(60), cv::Scalar::all(110));
        cv::GaussianBlur(desk, desk, {5, 5}, 1.5);
    }

    vision::Corners Corners() const {
        const std::vector<cv::Point2f> outline = vision::OutlineIn(picture.size(), truth);
        vision::Corners corners{};
        std::copy(outline.begin(), outline.end(), corners.begin());
        return corners;
    }

    // The frame with the page where `truth` puts it (or none), under `effects`.
    vision::FramePyramid Frame(bool page, const lumora::feed::CameraEffects& effects,
                               std::uint32_t seed) const {
        cv::Mat bgr = desk.clone();
        if (page) {
            cv::Mat colour;
            cv::cvtColor(picture, colour, cv::COLOR_GRAY2BGR);
            // BORDER_TRANSPARENT leaves the pixels that the page does not reach as they are, which
            // keeps the desk round it. This needs `bgr` to have its size and type already, hence
            // the page turned to three channels first.
            cv::warpPerspective(colour, bgr, cv::Mat(truth), bgr.size(), cv::INTER_LINEAR,
                                cv::BORDER_TRANSPARENT);
        }
        lumora::feed::ApplyCameraEffects(bgr, effects, Corners(), seed);
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        vision::FramePyramid pyramid;
        pyramid.Build(grey);
        return pyramid;
    }

    // A detection a pixel off, as the detector hands one over.
    vision::Detection Seed() const {
        vision::Detection seed;
        for (const auto& keypoint : db.features[0].keypoints)
            seed.picture_points.push_back(keypoint.pt);
        // The shift stands left of `truth`, so it acts in frame pixels after the projection: each
        // point lands (1.0, -0.7) off, about 1.22 pixels.
        const cv::Matx33d off = cv::Matx33d(1, 0, 1.0, 0, 1, -0.7, 0, 0, 1) * truth;
        cv::perspectiveTransform(seed.picture_points, seed.frame_points, cv::Mat(off));
        seed.fit = *vision::FitTarget(model, camera, seed.picture_points, seed.frame_points, 8,
                                      {640, 480});
        return seed;
    }

    // Takes the worst corner rather than the mean, so a fit that is right at three corners and off
    // at the fourth shows its whole error.
    double Error(const vision::TargetFit& fit) const {
        const vision::Corners truth_corners = Corners();
        double worst = 0;
        for (std::size_t i = 0; i < 4; ++i)
            worst = std::max(worst, cv::norm(fit.corners[i] - truth_corners[i]));
        return worst;
    }
};

TEST(PageTrack, AStillPageStaysHeldWhereItIsWhileAHandSweepsOverAQuarterOfIt) {
    const StillPage still;
    vision::PageTrack track(still.model, still.picture, still.db.features[0], still.Seed());
    lumora::feed::CameraEffects light;
    light.falloff = 0.45;
    light.falloff_angle = 30;
    light.jpeg_quality = 85;
    vision::FramePyramid previous = still.Frame(true, light, 1);
    std::vector<double> errors;
    for (int k = 1; k < 40; ++k) {
        lumora::feed::CameraEffects effects = light;
        // Four frames go by without the hand; it then turns 4 degrees a frame, from 200 at k = 5
        // to 336 at k = 39.
        if (k >= 5) {
            effects.hand = 0.25;
            effects.hand_angle = 200 + 4.0 * (k - 5);
        }
        vision::FramePyramid current = still.Frame(true, effects, static_cast<std::uint32_t>(k));
        const vision::TrackQuality quality = track.Advance(previous, current, still.camera);
        EXPECT_TRUE(quality.ok && !quality.doubtful) << "frame " << k << " let the page go";
        // Read after Advance(), so it measures the fit for the current frame. A frame that fails
        // the check above still adds its error.
        errors.push_back(still.Error(track.Fit()));
        previous = std::move(current);
    }
    std::sort(errors.begin(), errors.end());
    // There are 39 errors, so the first index is 19, the median, and the second is 39 * 9 / 10 =
    // 35: up to three frames may be a pixel off or more.
    EXPECT_LT(errors[errors.size() / 2], 0.5);
    EXPECT_LT(errors[errors.size() * 9 / 10], 1.0);
}

TEST(PageTrack, APageTakenAwayIsGoneWithinTwoFrames) {
    const StillPage still;
    vision::PageTrack track(still.model, still.picture, still.db.features[0], still.Seed());
    const lumora::feed::CameraEffects plain;
    vision::FramePyramid previous = still.Frame(true, plain, 1);
    for (int k = 1; k < 4; ++k) {
        vision::FramePyramid current = still.Frame(true, plain, 1);
        // Fatal, so that a page lost while it is still in view is not taken for one let go on the
        // empty desk.
        ASSERT_TRUE(track.Advance(previous, current, still.camera).ok) << "frame " << k;
        previous = std::move(current);
    }
    bool held = true;
    // Stops at the first empty frame that lets the page go, by `ok` false or `doubtful` true. The
    // test fails only when both frames hold it.
    for (int k = 0; k < 2 && held; ++k) {
        vision::FramePyramid empty = still.Frame(false, plain, 1);
        const vision::TrackQuality quality = track.Advance(previous, empty, still.camera);
        held = quality.ok && !quality.doubtful;
        previous = std::move(empty);
    }
    EXPECT_FALSE(held) << "the empty desk was still reported as the page";
}

}  // namespace

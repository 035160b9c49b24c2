// Labels of real art round cylinders (scripts/make-real-labels: photographs, scans and bands
// of typeset pages from Debian's documentation), as the detector and the tracker see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/vision/vision_fixture.h"
#include "tools/feed/camera_effects.h"
#include "tools/feed/label_views.h"
#include "tools/feed/real_labels.h"
#include "vision/cylinder_fit.h"
#include "vision/page_detector.h"
#include "vision/page_index.h"

namespace vision_test {
namespace {

using lumora::feed::FeedRenderer;
using lumora::feed::FeedScript;
using lumora::feed::LabelTruth;
using lumora::feed::PageKey;
using lumora::feed::RealLabel;

// Gives the pinhole camera through which the tests here both detect labels and measure them
// against the truth. Its vertical field of view is 60 degrees, the half angle being pi / 6: a
// height of 480 gives fy = 240 / 0.577, about 415.7. The pixels are square, the centre is the
// middle of the frame and there is no distortion. DistanceFor() works with the same focal length,
// so a change to the angle has to be made in both.
vision::Camera CameraOf(int width, int height) {
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    return {cv::Matx33d(fy, 0, 0.5 * width, 0, fy, 0.5 * height, 0, 0, 1), {}};
}

// The set's database labels with the features a device database holds for them.
struct RealLabels {
    // `pages` points into `features` and `grey`, so those two must not grow or move once it is
    // filled. A copy of this struct would still point into the one it was copied from, hence the
    // single instance behind Get().
    lumora::feed::RealLabelSet set;
    std::vector<cv::Mat> grey;
    std::vector<vision::PageFeatures> features;
    std::vector<vision::DetectorPage> pages;
    vision::PageIndex index;

    RealLabels() {
        set = lumora::feed::ReadRealLabels(LUMORA_SOURCE_DIR,
                                           fs::path(LUMORA_BINARY_DIR) / "real-labels", 1024);
        // The features are all extracted before the next loop takes an address: a push_back that
        // reallocates would leave earlier pointers dangling.
        for (const auto& label : set.database) {
            cv::Mat g;
            cv::cvtColor(label.picture, g, cv::COLOR_BGR2GRAY);
            grey.push_back(g);
            features.push_back(vision::ExtractPageFeatures(g, vision::kLabelFeatures));
        }
        std::vector<const vision::PageFeatures*> pointers;
        for (std::size_t i = 0; i < grey.size(); ++i) {
            pages.push_back({&features[i],
                             lumora::feed::LabelModel(set.database[i].shape, grey[i].size()),
                             &grey[i]});
            pointers.push_back(&features[i]);
        }
        index.Build(pointers);
    }
    static const RealLabels& Get() {
        static const RealLabels labels;
        return labels;
    }
    // The index serves `set.database`, `grey`, `features` and `pages` alike, as all are filled in
    // the same order, so it can be compared with a detection's `page`. It is -1 when no label has
    // the id.
    int Find(const std::string& id) const {
        for (std::size_t i = 0; i < set.database.size(); ++i)
            if (set.database[i].id == id)
                return static_cast<int>(i);
        return -1;
    }
};

// A label standing at `key` in a 640 x 480 frame on a desk, JPEG-compressed; its truth.
cv::Mat ViewOf(const RealLabel& label, const PageKey& key) {
    FeedScript script;
    script.seconds = 0.1;
    lumora::feed::FeedPage feed;
    feed.name = label.id;
    feed.picture = label.picture;
    feed.label = label.shape;
    // The same pose at both keys makes the label stand still. `key` is expected at time 0, so the
    // two keys span the whole 0.1 s script.
    PageKey end = key;
    end.t = 1;
    feed.keys = {key, end};
    script.pages = {feed};
    auto frame = FeedRenderer(script).Render(0);
    // Compression is the only effect set, and it is applied to the colour image before the
    // conversion to grey, as a camera's frame would come.
    lumora::feed::CameraEffects fx;
    fx.jpeg_quality = 85;
    lumora::feed::ApplyCameraEffects(frame.image, fx, {}, 1);
    cv::Mat grey;
    cv::cvtColor(frame.image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// The distance at which the label facing the camera covers `share` of a 640 x 480 frame.
double DistanceFor(const RealLabel& label, double share) {
    const double fy = 240 / std::tan(std::numbers::pi / 6);
    // Takes the label as a flat rectangle, diameter by side length, which covers fy * d / z by fy
    // * l / z pixels, and solves for z. With d = 8, l = 12 and a share of 0.2, z = 415.7 * sqrt(96
    // / 61440), about 16.4: some 202 x 304 pixels, a fifth of the frame.
    return fy * std::sqrt(label.shape.top_diameter * label.shape.side_length / (share * 640 * 480));
}

class RealLabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so the tests of this
        // fixture never index a set that could not be read.
        ASSERT_TRUE(RealLabels::Get().set.error.empty()) << RealLabels::Get().set.error;
    }
};

// The label is named by its id, which the test looks up with Find(), so a case does not depend on
// the order of the set.
struct TurnedView {
    const char* label;
    double yaw, pitch, roll;  // degrees: about the axis, the axis leaning, in the frame
};

TEST_F(RealLabelTest, ALabelIsFoundWhicheverSideFacesTheCamera) {
    const auto& db = RealLabels::Get();
    const vision::Camera camera = CameraOf(640, 480);
    // Its middle, turned a third of the way round, its seam facing the camera (both ends of
    // the picture in view), seen from above, and lying on its side.
    for (const TurnedView& turned :
         {TurnedView{"manuscript-bottle", 0, 10, 0}, TurnedView{"manuscript-bottle", 120, -10, 20},
          TurnedView{"shelf-jar", 175, 5, -15}, TurnedView{"skyline-bottle", -40, 40, 0},
          TurnedView{"asymptote-can", 30, 10, 90}}) {
        const int index = db.Find(turned.label);
        ASSERT_GE(index, 0) << turned.label;
        const RealLabel& label = db.set.database[static_cast<std::size_t>(index)];
        const PageKey key{0, 1, -1, DistanceFor(label, 0.2), turned.yaw, turned.pitch, turned.roll};
        const cv::Mat view = ViewOf(label, key);
        const auto found = vision::DetectPages(view, db.index, db.pages, camera, {});
        // Exactly one sighting: a second label reported in the same view fails as much as none
        // does. Being fatal, it also guards the reads of found[0] below.
        ASSERT_EQ(found.size(), 1u) << turned.label << " at " << turned.yaw;
        EXPECT_EQ(found[0].page, index) << turned.label;
        // Aligned with the picture: its visible outline within a pixel or so everywhere.
        const LabelTruth truth = lumora::feed::TruthAt(label.shape, key);
        // Compares visible outlines in frame pixels, not rotations and translations, so the limit
        // means the same at each distance and turn.
        EXPECT_LT(lumora::feed::OutlineError(truth, camera, found[0].fit.rvec, found[0].fit.tvec),
                  1.5)
            << turned.label << " at " << turned.yaw;
    }
}

// Held-out labels are shown at a share of 0.25, larger than the 0.2 at which the database's own
// are found above, so being too small cannot be why they are refused.
TEST_F(RealLabelTest, OtherPartsOfTheSamePicturesAreNoLabel) {
    const auto& db = RealLabels::Get();
    const vision::Camera camera = CameraOf(640, 480);
    for (const auto& held : db.set.held_out) {
        for (const double yaw : {0.0, 90.0}) {
            const cv::Mat view = ViewOf(held, {0, 0, 0, DistanceFor(held, 0.25), yaw, 10, 5});
            EXPECT_TRUE(vision::DetectPages(view, db.index, db.pages, camera, {}).empty())
                << held.id << " at " << yaw;
        }
    }
}

TEST_F(RealLabelTest, APoseWithTheMatchesRoundTheBackIsNoSightOfTheLabel) {
    const auto& db = RealLabels::Get();
    const vision::Camera camera = CameraOf(640, 480);
    const RealLabel& label = db.set.database[static_cast<std::size_t>(db.Find("shelf-jar"))];
    const auto model = lumora::feed::LabelModel(label.shape, label.picture.size());
    const LabelTruth truth =
        lumora::feed::TruthAt(label.shape, {0, 0, 0, DistanceFor(label, 0.2), 20, 10, 0});
    // Picture pixels round the middle of the side facing the camera.
    std::vector<cv::Point2f> facing;
    // The columns are centred on u = 0.55, not on the picture's middle, to go with the yaw of 20
    // degrees in `truth`. If that yaw changes, these points have to move with it.
    const float w = static_cast<float>(label.picture.cols);
    const float h = static_cast<float>(label.picture.rows);
    for (float u = 0.45f; u <= 0.65f; u += 0.02f)
        for (float v = 0.2f; v <= 0.8f; v += 0.2f)
            facing.emplace_back(u * w, v * h);
    // The true pose has to pass first; it shows that the refusals below come from the changed pose
    // and not from the points.
    EXPECT_TRUE(
        vision::IsPlausibleLabelPose(model, camera, truth.rvec, truth.tvec, facing, {640, 480}));
    // The same cylinder turned half round: those points face away.
    cv::Matx33d r;
    cv::Rodrigues(truth.rvec, r);
    // Half a turn about the y axis, a proper rotation and not a mirroring. Standing right of `r`,
    // it acts in the label's own coordinates, so the axis keeps its direction and only the side
    // that faces the camera changes.
    const cv::Matx33d half_turn(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    cv::Vec3d turned;
    cv::Rodrigues(r * half_turn, turned);
    EXPECT_FALSE(
        vision::IsPlausibleLabelPose(model, camera, turned, truth.tvec, facing, {640, 480}));
    // Or the camera inside the cylinder.
    EXPECT_FALSE(vision::IsPlausibleLabelPose(model, camera, truth.rvec, cv::Vec3d(0, 0, 1), facing,
                                              {640, 480}));
}

// Does not derive from RealLabelTest, whose SetUp() checks the set, so the test below asserts on
// `set.error` itself.
class RealLabelTrackerTest : public VisionTrackerTest {};

TEST_F(RealLabelTrackerTest, AStillLabelStaysPutWhileAHandMovesOverIt) {
    const auto& db = RealLabels::Get();
    ASSERT_TRUE(db.set.error.empty()) << db.set.error;
    const RealLabel& label =
        db.set.database[static_cast<std::size_t>(db.Find("manuscript-bottle"))];
    LoadPages({}, true, {lumora::feed::LabelTargetOf(label)});
    FeedScript script;
    script.seconds = 2;
    lumora::feed::FeedPage feed;
    feed.name = label.id;
    feed.picture = label.picture;
    feed.label = label.shape;
    const PageKey key{0, 1, -0.5, DistanceFor(label, 0.15), 30, 12, 8};
    // The second key is at the script's end, 2 s, with the same pose, so one `truth` and one quad
    // serve all frames.
    PageKey end = key;
    end.t = 2;
    feed.keys = {key, end};
    script.pages = {feed};
    const FeedRenderer renderer(script);
    const vision::Camera camera = CameraOf(640, 480);
    const LabelTruth truth = lumora::feed::TruthAt(label.shape, key);
    std::vector<cv::Point2f> shown;
    cv::projectPoints(truth.outline, truth.rvec, truth.tvec, camera.matrix, camera.distortion,
                      shown);
    // A label on a cylinder has no four corners to give the camera effects, so the smallest turned
    // rectangle round its projected outline stands in for them.
    std::array<cv::Point2f, 4> quad{};
    cv::minAreaRect(shown).points(quad.data());
    const auto reports =
        Play(renderer, [&](int k, cv::Mat& image, const std::vector<platform::TargetPose>&) {
            lumora::feed::CameraEffects fx;
            fx.falloff = 0.4;
            fx.jpeg_quality = 85;
            // The first 15 frames are free of the hand, so the label can be detected and tracked
            // before it is covered. The hand then moves 3 degrees a frame: 200 at k = 15, 215 at k
            // = 20.
            if (k >= 15) {
                fx.hand = 0.25;
                fx.hand_angle = 200 + 3.0 * (k - 15);
            }
            lumora::feed::ApplyCameraEffects(image, fx, quad, 3);
        });
    // The match is exact and in order: a loss, or a second detection after one, would add a status
    // and fail here even if later poses were right.
    EXPECT_THAT(StatusesOf(label.id), ::testing::ElementsAre(platform::TargetStatus::Detected,
                                                             platform::TargetStatus::Tracked));
    // Every frame with the hand over it: where it stands, to a pixel.
    for (std::size_t k = 15; k < reports.size(); ++k) {
        // Checked before targets[0] is read; it also fails a frame under the hand that reports no
        // target.
        ASSERT_EQ(reports[k].targets.size(), 1u) << k;
        cv::Vec3d rvec;
        cv::Vec3d tvec;
        lumora::feed::PoseOf(reports[k].targets[0].pose, rvec, tvec);
        EXPECT_LT(lumora::feed::OutlineError(truth, camera, rvec, tvec), 1.0) << k;
    }
}

}  // namespace
}  // namespace vision_test

// The detector's rules on real printed pages: each page of a book is found where it lies at
// any turn, tilt, blur and light, alone (no lookalike of the same book beside it); pages of
// the same books that are not in the database are no page; fits that no view of a page could
// give are refused.

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/vision/detector_database.h"
#include "tests/vision/real_page_database.h"
#include "vision/target_geometry.h"

namespace vision_test {
namespace {

using lumora::feed::Effects;

// Passes a database through after checking that it was read whole, so that it can be used inside
// an expression. The checks are not fatal because a fatal one needs a function that returns void.
// The tests rely on the counts: with 12 pages, the indices up to 11 in the cases below are valid.
// The same object comes back, not a copy, which keeps the addresses that NameOf() compares.
// Detection tests render a page with Render(), pass the grey view to DetectPages() and hold the
// result against the view's true corners.
const RealPageDatabase& Checked(const RealPageDatabase& db) {
    EXPECT_EQ(db.set.error, "");
    EXPECT_EQ(db.set.database.size(), 12u);
    EXPECT_EQ(db.set.held_out.size(), 6u);
    return db;
}
// Calls the check each time, so a test run alone still reports a set that was not read whole.
const RealPageDatabase& Database() {
    return Checked(RealPageDatabase::Get());
}
// Pages with all their features, and with only those a device database keeps.
std::vector<const RealPageDatabase*> BothDatabases() {
    // Both databases are built once, on first use, and live until the program ends, so the
    // pointers stay valid in all tests.
    return {&Database(), &Checked(RealPageDatabase::Selected())};
}
const char* NameOf(const RealPageDatabase& db) {
    // Tells the two apart by address, which works because each is a single static object; a copy
    // would be named as the selected one.
    return &db == &RealPageDatabase::Get() ? "all features" : "selected features";
}

Effects Blurred(int length, double angle) {
    Effects fx;
    // The span {0, 1} takes in the 0.1 s script that Render() makes, so the frame it draws at time
    // 0 has the effect. The two functions below use the same span.
    fx.blur.push_back({{0, 1}, length, angle});
    return fx;
}
Effects Dim() {
    Effects fx;
    fx.noise = 5;
    fx.lighting.push_back({{0, 1}, 0.55, 12});
    return fx;
}
Effects HandOver(cv::Rect2d box) {
    Effects fx;
    fx.occluders.push_back({{0, 1}, box});
    return fx;
}

// `page` is an index into `set.database`, which is also the number a detection reports. `effects`
// has a default, so cases without any can leave it out.
struct FoundCase {
    const char* what;
    int page;
    RealView at;
    Effects effects{};
};

TEST(RealPageDetector, EachPageIsFoundAloneWhereItLies) {
    const std::vector<FoundCase> cases = {
        {"upright, a fifth of the frame", 0, {0, 0, 50, 0, 0, 0}},
        {"upside down", 1, {3, -2, 48, 10, -5, 180}},
        {"turned by 120 degrees", 2, {-4, 3, 52, -15, 10, 120}},
        {"tilted by 40 degrees, on its side", 3, {0, 0, 45, 40, 0, -90}},
        {"a tenth of the frame, turned", 4, {5, 3, 60, 0, 25, 45}},
        {"motion blur", 5, {-2, 1, 50, 5, 5, 30}, Blurred(7, 20)},
        {"dim and noisy", 7, {2, -1, 50, -10, 0, -60}, Dim()},
        {"a corner covered", 8, {0, 0, 46, 0, 10, 10}, HandOver({0.5, 0.5, 0.5, 0.5})},
        {"on its side, a third of the frame", 10, {0, 0, 38, 0, 0, 90}},
        {"steep and small", 11, {-3, 2, 55, -45, 15, 160}},
    };
    // Ten cases, two databases and two indexes make 40 detections. Both indexes of a database
    // number the pages alike, so either works with the same `pages`.
    for (const RealPageDatabase* db : BothDatabases()) {
        for (const auto& c : cases) {
            const auto& page = db->set.database[static_cast<std::size_t>(c.page)];
            const RenderedView view = Render(page, c.at, c.effects);
            // Render() gives the corners only when more than 0.999 of the page is in the frame. A
            // pose that pushes it over the edge stops here as a bad case, not as a failure of the
            // detector.
            ASSERT_TRUE(view.truth) << c.what;
            for (const auto* index : {&db->tree, &db->words}) {
                const auto found =
                    vision::DetectPages(view.grey, *index, db->pages, CameraOf640(), {});
                const std::string how = std::string(" (") +
                                        (index == &db->tree ? "tree, " : "words, ") + NameOf(*db) +
                                        ")";
                // One detection and no more, so a lookalike of the same book reported beside the
                // right page fails too.
                ASSERT_EQ(found.size(), 1u) << c.what << how;
                EXPECT_EQ(found[0].page, c.page) << c.what << how;
                // A loose limit, as this test is about finding the right page; the next one holds
                // the corners to a pixel.
                EXPECT_LT(WorstCorner(found[0].fit.corners, *view.truth), 6.0) << c.what << how;
            }
        }
    }
}

TEST(RealPageDetector, AligningToThePictureAndThePapersEdgesBringsTheCornersWithinAPixel) {
    const auto& db = Database();
    // A copy of the pages, still pointing at the database's features but with no picture to align
    // to. The shared database is left as it is for other tests.
    std::vector<vision::DetectorPage> unaligned = db.pages;
    for (auto& page : unaligned)
        page.picture = nullptr;
    const std::vector<FoundCase> cases = {
        {"upright, a fifth of the frame", 0, {0, 0, 50, 0, 0, 0}},
        {"turned, nearer", 2, {-4, 3, 40, -15, 10, 120}},
        {"tilted, on its side", 3, {0, 0, 45, 35, 0, -90}},
        {"a tenth of the frame", 4, {5, 3, 60, 0, 25, 45}},
        {"dim and noisy", 7, {2, -1, 50, -10, 0, -60}, Dim()},
        {"a corner covered", 8, {0, 0, 46, 0, 10, 10}, HandOver({0.5, 0.5, 0.5, 0.5})},
    };
    double total_aligned = 0;
    double total_unaligned = 0;
    for (const auto& c : cases) {
        const RenderedView view =
            Render(db.set.database[static_cast<std::size_t>(c.page)], c.at, c.effects);
        ASSERT_TRUE(view.truth) << c.what;
        // Both runs get the same view, index and camera, so the picture in each page is the only
        // thing that differs between their errors.
        const auto aligned = vision::DetectPages(view.grey, db.tree, db.pages, CameraOf640(), {});
        const auto plain = vision::DetectPages(view.grey, db.tree, unaligned, CameraOf640(), {});
        ASSERT_EQ(aligned.size(), 1u) << c.what;
        ASSERT_EQ(plain.size(), 1u) << c.what;
        const double error = WorstCorner(aligned[0].fit.corners, *view.truth);
        EXPECT_LT(error, 1.0) << c.what;
        total_aligned += error;
        total_unaligned += WorstCorner(plain[0].fit.corners, *view.truth);
    }
    // Compares sums over the six cases, so a single case may gain little as long as the whole
    // does. If the unaligned errors came to 6 pixels, the aligned ones would have to stay under
    // 4.8.
    EXPECT_LT(total_aligned, 0.8 * total_unaligned);
}

TEST(RealPageDetector, SelectionKeepsABudgetOfThePagesOwnFeaturesOverAllOfIt) {
    const auto& all = Database();
    const auto& selected = Checked(RealPageDatabase::Selected());
    for (std::size_t i = 0; i < all.features.size(); ++i) {
        const auto& kept = selected.features[i];
        // The count is exact, not an upper limit, so each page of the set needs at least that many
        // features to choose from. Keypoints and descriptor rows must agree in number, as they are
        // paired by index.
        ASSERT_EQ(kept.keypoints.size(), std::size_t{vision::kSelectedPageFeatures});
        ASSERT_EQ(kept.descriptors.rows, vision::kSelectedPageFeatures);
        // Each kept keypoint is one of the page's, with its own descriptor.
        int kept_own = 0;
        for (std::size_t k = 0; k < kept.keypoints.size(); ++k) {
            for (std::size_t a = 0; a < all.features[i].keypoints.size(); ++a) {
                // Both have to match exactly. Position alone would let through a keypoint whose
                // descriptor row had slipped out of step with it.
                if (all.features[i].keypoints[a].pt == kept.keypoints[k].pt &&
                    cv::norm(all.features[i].descriptors.row(static_cast<int>(a)),
                             kept.descriptors.row(static_cast<int>(k)), cv::NORM_HAMMING) == 0) {
                    ++kept_own;
                    // Each kept keypoint counts once at most, so the total below reaches the
                    // budget only if every one of them was found on the page.
                    break;
                }
            }
        }
        EXPECT_EQ(kept_own, vision::kSelectedPageFeatures) << "page " << i;
        // Every quarter of the page that has keypoints keeps some.
        const cv::Size2f half(static_cast<float>(all.grey[i].cols) / 2,
                              static_cast<float>(all.grey[i].rows) / 2);
        for (const cv::Point2f corner :
             {cv::Point2f(0, 0), cv::Point2f(half.width, 0), cv::Point2f(0, half.height),
              cv::Point2f(half.width, half.height)}) {
            // The box includes its left and top edges but not its right and bottom ones, so a
            // keypoint on the line between two quarters is counted in one of them only.
            const cv::Rect2f box(corner, half);
            const auto in_box = [&](const vision::PageFeatures& f) {
                return std::count_if(f.keypoints.begin(), f.keypoints.end(),
                                     [&](const cv::KeyPoint& k) { return box.contains(k.pt); });
            };
            // A quarter that is mostly blank is not held to the rule: with 39 keypoints it is
            // passed over, with 40 or with 400 it has to keep at least 20.
            if (in_box(all.features[i]) >= 40) {
                EXPECT_GE(in_box(kept), 20) << "page " << i << " quarter at " << corner;
            }
        }
    }
}

TEST(RealPageDetector, PagesOfTheSameBooksNotInTheDatabaseAreNoPage) {
    const std::vector<RealView> poses = {
        {0, 0, 45, 0, 0, 0}, {2, -3, 55, 20, -10, 150}, {0, 0, 38, -10, 5, 90}};
    // Six held-out pages in three poses, against two databases with two indexes each, make 72
    // views that must give nothing.
    for (const RealPageDatabase* db : BothDatabases()) {
        for (const auto& page : db->set.held_out) {
            for (std::size_t p = 0; p < poses.size(); ++p) {
                const RenderedView view = Render(page, poses[p]);
                for (const auto* index : {&db->tree, &db->words}) {
                    const auto found =
                        vision::DetectPages(view.grey, *index, db->pages, CameraOf640(), {});
                    // The message may read found[0] because it is evaluated only when the check
                    // fails, and then `found` is not empty.
                    EXPECT_TRUE(found.empty())
                        << page.id << " pose " << p << " taken for "
                        << db->set.database[static_cast<std::size_t>(found[0].page)].id << " ("
                        << (index == &db->tree ? "tree, " : "words, ") << NameOf(*db) << ")";
                }
            }
        }
    }
}

// Picture points on a grid over a 400 x 512 picture and where a homography puts them.
struct Correspondences {
    // Paired by index: frame[i] is where picture[i] lands, so both have to be filled and skipped
    // together.
    std::vector<cv::Point2f> picture, frame;
};
Correspondences Through(const cv::Matx33d& h) {
    Correspondences c;
    // The grid has 13 rows and 10 columns, 130 points when none is skipped.
    for (float y = 10; y < 512; y += 40) {
        for (float x = 10; x < 400; x += 40) {
            const cv::Vec3d p = h * cv::Vec3d(x, y, 1);
            // Points near the horizon would divide by almost nothing. For the folded case below,
            // p[2] = 1 - 0.004 * x: the column at x = 250 gives 0 and is skipped, while x = 290
            // gives -0.16 and stays. Points from both sides of the horizon are kept, and that is
            // what makes the fold.
            if (std::abs(p[2]) < 0.1)
                continue;
            c.picture.push_back({x, y});
            c.frame.push_back({static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2])});
        }
    }
    return c;
}

TEST(RealPageDetector, FitsNoViewOfAPageCouldGiveAreRefused) {
    vision::TargetModel model;
    model.picture = {400, 512};
    model.width = 21;
    model.height = 27;
    struct Case {
        const char* what;
        cv::Matx33d h;
        bool plausible;
    };
    // The points follow each homography exactly, so a refusal comes from the shape of the fit and
    // not from poor matches. For the 400 x 512 picture, half size gives 200 x 256 pixels, the
    // sliver 12 x 410 and the speck 8 x 10.
    const std::vector<Case> cases = {
        {"half size, in the middle", {0.5, 0, 220, 0, 0.5, 112, 0, 0, 1}, true},
        {"turned and in perspective", {0.4, -0.2, 260, 0.2, 0.4, 60, 0.0003, 0.0002, 1}, true},
        {"mirrored", {-0.5, 0, 420, 0, 0.5, 112, 0, 0, 1}, false},
        {"a sliver", {0.03, 0, 300, 0, 0.8, 40, 0, 0, 1}, false},
        {"a speck", {0.02, 0, 300, 0, 0.02, 200, 0, 0, 1}, false},
        {"folded over the horizon", {1, 0, 100, 0, 1, 50, -0.004, 0, 1}, false},
    };
    for (const auto& c : cases) {
        const Correspondences points = Through(c.h);
        const auto fit =
            vision::FitTarget(model, CameraOf640(), points.picture, points.frame, 15, {640, 480});
        EXPECT_EQ(fit.has_value(), c.plausible) << c.what;
    }
}

TEST(RealPageDetector, OnlyQuadsAPageCouldMakeArePlausible) {
    struct Case {
        const char* what;
        vision::Corners quad;
        bool plausible;
    };
    // Corners run round the page from its own top left, clockwise in the frame. Turning the page
    // upside down keeps that direction and mirroring reverses it. In the bent case the third
    // corner, (300, 200), lies on the first corner's side of the diagonal from (420, 112) to (220,
    // 368), where y is about 266 at x = 300, so the quad is not convex.
    const std::vector<Case> cases = {
        {"upright", {{{220, 112}, {420, 112}, {420, 368}, {220, 368}}}, true},
        {"upside down", {{{420, 368}, {220, 368}, {220, 112}, {420, 112}}}, true},
        {"in perspective", {{{200, 100}, {460, 130}, {430, 380}, {230, 350}}}, true},
        {"mirrored", {{{420, 112}, {220, 112}, {220, 368}, {420, 368}}}, false},
        {"crossed", {{{220, 112}, {420, 368}, {420, 112}, {220, 368}}}, false},
        {"bent in", {{{220, 112}, {420, 112}, {300, 200}, {220, 368}}}, false},
        {"a speck", {{{300, 200}, {310, 200}, {310, 212}, {300, 212}}}, false},
        {"a sliver", {{{300, 40}, {312, 40}, {312, 440}, {300, 440}}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vision::IsPlausibleQuad(c.quad, {640, 480}), c.plausible) << c.what;
}

// A frame made of keypoints copied from pages: twelve of page 0 and three of page 1, each
// where and as the page holds it.
vision::PageFeatures FrameOf(const vision::PageFeatures& first, const vision::PageFeatures& second,
                             int from_second) {
    vision::PageFeatures frame;
    const auto take = [&](const vision::PageFeatures& page, int count) {
        for (int i = 0; i < count; ++i) {
            // Spreads the picks evenly over the page's rows: with 600 keypoints and a count of 12
            // it takes rows 0, 50, 100 and so on to 550. Multiplying before dividing keeps the
            // integer steps even.
            const int row = i * static_cast<int>(page.keypoints.size()) / count;
            frame.keypoints.push_back(page.keypoints[static_cast<std::size_t>(row)]);
            // Pushed along with its keypoint, so that row i goes on describing keypoint i across
            // both pages.
            frame.descriptors.push_back(page.descriptors.row(row));
        }
    };
    take(first, 12);
    take(second, from_second);
    return frame;
}

TEST(RealPageDetector, AFewStrayMatchesMakeNoPageALeader) {
    const auto& db = Database();
    // The rule is tested on the word index; without this check, an index built the other way could
    // pass and leave it untested.
    ASSERT_TRUE(db.words.IndexesWords());
    // Candidates as the index ranks them, with no floor of its own on the matches.
    const auto pages_of = [&](const vision::PageFeatures& frame) {
        std::vector<int> pages;
        for (const auto& c : db.words.Query(frame, 0.95f, 1, 4))
            pages.push_back(c.page);
        return pages;
    };
    // The lists are compared in order as well, so page 0 with its twelve points has to come before
    // page 1 with four.
    EXPECT_EQ(pages_of(FrameOf(db.features[0], db.features[1], 3)), std::vector<int>{0});
    // Four agreeing points are enough to be looked at.
    EXPECT_EQ(pages_of(FrameOf(db.features[0], db.features[1], 4)), (std::vector<int>{0, 1}));
}

// A page printed like another: the top half of page `a` above the bottom half of page `b`,
// both as a second print gives them (a little softer).
cv::Mat Lookalike(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat out = a.clone();
    cv::Mat bottom;
    // Brought to the size of `a`, so that the same row range means the same part of both pages and
    // copyTo() writes into `out` in place.
    cv::resize(b, bottom, a.size());
    bottom.rowRange(a.rows / 2, a.rows).copyTo(out.rowRange(a.rows / 2, a.rows));
    cv::GaussianBlur(out, out, {0, 0}, 0.7);
    return out;
}

TEST(RealPageDetector, ALookalikeInTheSamePlaceIsNotASecondPage) {
    const auto& db = Database();
    // The database again with a lookalike of page 0 beside it.
    std::vector<cv::Mat> grey = db.grey;
    grey.push_back(Lookalike(db.grey[0], db.grey[3]));
    std::vector<vision::PageFeatures> features = db.features;
    features.push_back(vision::ExtractPageFeatures(grey.back()));
    std::vector<vision::DetectorPage> pages = db.pages;
    // The lookalike takes page 0's model and so has its size; it becomes the last page, number 12
    // in a set of 12. It is given no picture to align to.
    pages.push_back({&features.back(), pages[0].model});
    // The copied pages still point at the database's features, and the push_back on `features` may
    // have moved its elements. All the pointers are therefore set again once the vector has
    // stopped growing.
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i].features = &features[i];
    std::vector<const vision::PageFeatures*> pointers;
    for (const auto& f : features)
        pointers.push_back(&f);
    vision::PageIndex index;
    index.Build(pointers);
    const std::vector<RealView> poses = {{0, 0, 45, 0, 0, 0}, {2, -2, 40, 10, -10, 150}};
    for (std::size_t p = 0; p < poses.size(); ++p) {
        const RenderedView view = Render(db.set.database[0], poses[p]);
        const auto found = vision::DetectPages(view.grey, index, pages, CameraOf640(), {});
        // The lookalike shares the top half of its print with page 0, so it can gather matches in
        // the same place. It must be reported neither beside page 0 nor, by the next check,
        // instead of it.
        ASSERT_EQ(found.size(), 1u) << "pose " << p;
        EXPECT_EQ(found[0].page, 0) << "pose " << p;
    }
}

}  // namespace
}  // namespace vision_test

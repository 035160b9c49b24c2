#pragma once
// Real printed pages (scripts/make-real-pages' small set: pages of three of Debian's PDF
// manuals, database pages and held-out pages of the same books) with their features as the
// detector takes them, indexed two ways: over the tree, and by words as a large database is.
// The set is made on first use into the build folder; a missing tool fails the test. Pages
// hold all their features, or (Selected()) the distinctive few a device database keeps, and
// their pictures, which fits are aligned to.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <optional>

#include "tools/feed/feed_renderer.h"
#include "tools/feed/real_pages.h"
#include "vision/feature_selection.h"
#include "vision/page_detector.h"
#include "vision/page_index.h"

namespace vision_test {

struct RealPageDatabase {
    lumora::feed::RealPageSet set;
    std::vector<cv::Mat> grey;
    std::vector<vision::PageFeatures> features;
    std::vector<vision::DetectorPage> pages;
    vision::PageIndex tree;
    vision::PageIndex words;

    enum class Features { All, Distinctive };

    explicit RealPageDatabase(Features kept) {
        set = lumora::feed::ReadRealPages(
            LUMORA_SOURCE_DIR, std::filesystem::path(LUMORA_BINARY_DIR) / "real-pages", "small");
        for (const auto& page : set.database) {
            cv::Mat g;
            cv::cvtColor(page.picture, g, cv::COLOR_BGR2GRAY);
            grey.push_back(g);
            features.push_back(vision::ExtractPageFeatures(g));
            if (kept == Features::Distinctive)
                features.back() = vision::SelectDistinctiveFeatures(g, features.back());
        }
        std::vector<const vision::PageFeatures*> pointers;
        for (std::size_t i = 0; i < grey.size(); ++i) {
            vision::TargetModel model;
            model.picture = grey[i].size();
            model.width = static_cast<float>(set.database[i].width_cm);
            model.height = static_cast<float>(set.database[i].height_cm);
            pages.push_back({&features[i], model, &grey[i]});
            pointers.push_back(&features[i]);
        }
        tree.Build(pointers);
        words.Build(pointers, 4);
    }
    static const RealPageDatabase& Get() {
        static const RealPageDatabase db(Features::All);
        return db;
    }
    static const RealPageDatabase& Selected() {
        static const RealPageDatabase db(Features::Distinctive);
        return db;
    }
};

// A pose of a page in front of the 640x480 camera: centre (cm) and angles (degrees).
struct RealView {
    double x, y, z, yaw, pitch, roll;
};

// The view rendered (grey) with the page's corners, or none when the page is not wholly in it.
struct RenderedView {
    cv::Mat grey;
    std::optional<vision::Corners> truth;
};

inline RenderedView Render(const lumora::feed::RealPage& page, const RealView& at,
                           lumora::feed::Effects effects = {}) {
    lumora::feed::FeedScript script;
    script.seconds = 0.1;
    script.effects = std::move(effects);
    lumora::feed::FeedPage feed;
    feed.name = page.id;
    feed.picture = page.picture;
    feed.width = page.width_cm;
    feed.height = page.height_cm;
    feed.keys = {{0, at.x, at.y, at.z, at.yaw, at.pitch, at.roll},
                 {1, at.x, at.y, at.z, at.yaw, at.pitch, at.roll}};
    script.pages.push_back(feed);
    const auto frame = lumora::feed::FeedRenderer(script).Render(0);
    RenderedView view;
    cv::cvtColor(frame.image, view.grey, cv::COLOR_BGR2GRAY);
    if (frame.truth.size() == 1) {
        vision::Corners quad{};
        for (std::size_t i = 0; i < 4; ++i)
            quad[i] = cv::Point2f(static_cast<float>(frame.truth[0].corners[i][0]),
                                  static_cast<float>(frame.truth[0].corners[i][1]));
        if (vision::VisibleFraction(quad, view.grey.size()) > 0.999)
            view.truth = quad;
    }
    return view;
}

inline double WorstCorner(const vision::Corners& found, const vision::Corners& truth) {
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, static_cast<double>(cv::norm(found[i] - truth[i])));
    return worst;
}

}  // namespace vision_test

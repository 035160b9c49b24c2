#pragma once
// How well a page picture will be recognised, before it is published: a score 0-100 from the
// tracker's own features (vision/page_features.h) and the plain warnings an author can act on.
//
//   const server::PageCollection published({{"page_a", &features_a, picture_a.size()}});
//   const auto quality = server::RatePage(grey, &published);
//   if (quality.score < 70) show(quality.warnings);   // e.g. "large empty areas"
//
// What counts: how many features the page gives, and how many survive at a distance (the page
// seen at a tenth of the frame); how evenly they cover the page; how distinct they are from
// each other (a repeated pattern matches itself everywhere); and how far the page is from the
// pages already in the collection (the page's own picture, looked at by the tracker's detector,
// must not be found as one of them). Pure computation.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vision/page_detector.h"
#include "vision/page_features.h"
#include "vision/page_index.h"

namespace server {

// A page of the collection the new one is compared with; its features outlive the collection.
struct KnownPage {
    std::string name;
    const vision::PageFeatures* features = nullptr;
    cv::Size picture;
};

// The published pages with the detector's index over them, built once.
class PageCollection {
  public:
    explicit PageCollection(std::vector<KnownPage> pages);

    struct Resemblance {
        std::string name;
        double share = 0;  // of the picture's features agreeing with the page's
    };
    // The page of the collection the detector finds in `grey_picture` (the most agreeing
    // features first), skipping the page at `skip` (a page compared with its own collection).
    std::optional<Resemblance> Resembled(const cv::Mat& grey_picture, int skip = -1) const;

  private:
    std::vector<KnownPage> pages_;
    std::vector<vision::DetectorPage> detector_;
    vision::PageIndex index_;
};

struct PageQuality {
    int score = 0;                      // 0..100; 70 and above: found at a tenth of the frame
    int features = 0;                   // keypoints the tracker takes from the page
    int distant_features = 0;           // of them, those found on the page's coarse scales
    double coverage = 0;                // share of the page's grid cells with features, 0..1
    double repeated = 0;                // share of features with a near twin elsewhere on the page
    std::string lookalike;              // the collection's page it would be taken for, "" when none
    double lookalike_share = 0;         // of its features agreeing with the nearest page found
    std::vector<std::string> warnings;  // plain sentences, worst first
    vision::PageFeatures page_features;
};

PageQuality RatePage(const cv::Mat& grey_picture, const PageCollection* collection = nullptr,
                     int skip = -1);

// The page in colour with its features drawn over it (green: distinct, red: repeated), for the
// author to see where the page is bare.
cv::Mat FeaturePicture(const cv::Mat& grey_picture, const PageQuality& quality);

}  // namespace server

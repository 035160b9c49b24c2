#pragma once
// Generated printed pages with their features as the detector takes them, an index over the
// first of them, and the 640x480 camera the tests look through.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tools/feed/page_database.h"
#include "vision/page_detector.h"
#include "vision/page_index.h"

namespace vision_test {

struct DetectorDatabase {
    std::string prefix;
    int word_pages;
    std::vector<cv::Mat> pictures;
    std::vector<vision::PageFeatures> features;
    std::vector<vision::DetectorPage> pages;
    vision::PageIndex index;

    // Pages "<prefix><number>", the first `indexed` of them (all when -1) in the index, which
    // indexes words from `word_pages` pages on.
    DetectorDatabase(std::string page_prefix, int count, int indexed = -1,
                     int from_word_pages = vision::PageIndex::kWordIndexPages)
        : prefix(std::move(page_prefix)), word_pages(from_word_pages) {
        for (int i = 0; i < count; ++i) {
            pictures.push_back(lumora::feed::PagePicture(Name(i)));
            features.push_back(vision::ExtractPageFeatures(pictures.back()));
        }
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            vision::TargetModel model;
            model.picture = pictures[i].size();
            model.width = 20.f;
            model.height = 28.28f;
            pages.push_back({&features[i], model});
        }
        Index(indexed < 0 ? count : indexed);
    }
    std::string Name(int page) const { return prefix + std::to_string(page); }
    void Index(int count) {
        std::vector<const vision::PageFeatures*> pointers;
        for (int i = 0; i < count; ++i)
            pointers.push_back(&features[static_cast<std::size_t>(i)]);
        index.Build(pointers, word_pages);
    }
};

inline vision::Camera CameraOf640() {
    const double fy = 240.0 / std::tan(std::numbers::pi / 6);
    return {cv::Matx33d(fy, 0, 320, 0, fy, 240, 0, 0, 1), {}};
}

}  // namespace vision_test

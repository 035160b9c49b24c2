/*
 * Turns art seeded by a name into filled-in device targets. The art is made grey, copied into the
 * target and only then passed to feature extraction, which works from that copy. A cylinder target
 * starts as a flat page whose kind, sizes and features are then replaced.
 */
#include "tools/feed/page_database.h"

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "platform/host/vision_pages.h"
#include "tools/feed/page_art.h"

namespace lumora::feed {

cv::Mat PagePicture(const std::string& name, int width, int height) {
    cv::Mat grey;
    cv::cvtColor(MakePageArt(name, width, height), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

devdb::DeviceTarget PageTarget(const std::string& name, bool with_features, int width, int height) {
    devdb::DeviceTarget target;
    target.name = name;
    target.width = 20.0f;
    target.height = 28.28f;
    const cv::Mat grey = PagePicture(name, width, height);
    target.picture.width = static_cast<std::uint32_t>(grey.cols);
    target.picture.height = static_cast<std::uint32_t>(grey.rows);
    // cvtColor has allocated a one-channel picture without gaps between its rows, so total() is
    // its byte count and a single copy takes it whole.
    target.picture.pixels.assign(grey.data, grey.data + grey.total());
    if (with_features)
        target.features = platform::ComputeFeatureRecord(target.picture);
    return target;
}

devdb::DeviceTarget LabelTarget(const std::string& name, double side_length, double diameter,
                                int pixels_per_unit) {
    // The picture is the side unrolled, so its width is the circumference: diameter 8 at 24 pixels
    // per unit gives 603 pixels.
    const int width = static_cast<int>(std::lround(std::numbers::pi * diameter * pixels_per_unit));
    const int height = static_cast<int>(std::lround(side_length * pixels_per_unit));
    devdb::DeviceTarget target = PageTarget(name, true, width, height);
    target.kind = devdb::TargetKind::Cylinder;
    // PageTarget computed its record without the cylinder kind, so this one takes its place.
    target.features =
        platform::ComputeFeatureRecord(target.picture, platform::FeatureChoice::All, target.kind);
    target.width = 0;
    target.height = 0;
    target.side_length = static_cast<float>(side_length);
    target.top_diameter = static_cast<float>(diameter);
    target.bottom_diameter = static_cast<float>(diameter);
    return target;
}

}  // namespace lumora::feed

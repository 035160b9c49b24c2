/*
 * Extracts a grey picture's features, optionally cuts them to the distinctive ones, and flattens
 * them into a record whose points and descriptor rows share one order.
 */
#include "vision/feature_record.h"

#include <algorithm>

#include "vision/cylinder_fit.h"
#include "vision/feature_selection.h"
#include "vision/page_features.h"

namespace vision {

devdb::TargetFeatures ComputeFeatureRecord(const devdb::GreyscalePicture& picture,
                                           FeatureChoice choice, devdb::TargetKind kind) {
    // Borrows the picture's pixels without copying; with no step given, rows must be packed, width
    // bytes each.
    const cv::Mat grey(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8U,
                       const_cast<std::uint8_t*>(picture.pixels.data()));
    const bool label = kind == devdb::TargetKind::Cylinder;
    PageFeatures found =
        label ? ExtractPageFeatures(grey, kLabelFeatures) : ExtractPageFeatures(grey);
    if (choice == FeatureChoice::Distinctive)
        found = SelectDistinctiveFeatures(grey, found,
                                          label ? kSelectedLabelFeatures : kSelectedPageFeatures);
    devdb::TargetFeatures record;
    if (!found.descriptors.empty())
        record.descriptor_bytes = static_cast<std::uint32_t>(found.descriptors.cols);
    for (std::size_t i = 0; i < found.keypoints.size(); ++i) {
        const cv::KeyPoint& k = found.keypoints[i];
        // The upper bound is the width itself, not the last pixel: in a 640-wide picture, x =
        // 640.3 is stored as 640.
        record.points.push_back({std::clamp(k.pt.x, 0.f, static_cast<float>(picture.width)),
                                 std::clamp(k.pt.y, 0.f, static_cast<float>(picture.height)),
                                 k.size, k.angle, k.response, k.octave});
        const std::uint8_t* row = found.descriptors.ptr<std::uint8_t>(static_cast<int>(i));
        // Point i's descriptor starts at byte i * descriptor_bytes: with 32-byte rows, point 3
        // starts at 96.
        record.descriptors.insert(record.descriptors.end(), row, row + record.descriptor_bytes);
    }
    return record;
}

}  // namespace vision

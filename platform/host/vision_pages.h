#pragma once
// The pages a vision tracker looks for, read from a device database pair: each image target
// (and each cylinder target that carries a label picture) with its picture, its surface model
// and its features, taken from the DAT or computed from the picture when the DAT has none.

#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "devdb/device_database.h"
#include "vision/page_features.h"
#include "vision/target_geometry.h"

namespace platform {

struct VisionPage {
    std::string name;
    int dataset = 0;
    vision::TargetModel model;
    cv::Mat picture;  // 8-bit grey, owned
    vision::PageFeatures features;
};

struct VisionPageLoad {
    std::vector<std::shared_ptr<const VisionPage>> pages;
    int computed = 0;  // pages whose features were computed here, not read from the DAT
    std::string error{};
};

// Which of a picture's features a record keeps: all it yields, or the distinctive few a
// database that travels to phones keeps (vision/feature_selection.h).
enum class FeatureChoice { All, Distinctive };

// Features of a device-database picture, as the DAT stores them (the maker writes these). A
// cylinder's label gets a larger budget (vision/cylinder_fit.h): less than half of it faces
// the camera at once.
devdb::TargetFeatures ComputeFeatureRecord(const devdb::GreyscalePicture& picture,
                                           FeatureChoice choice = FeatureChoice::All,
                                           devdb::TargetKind kind = devdb::TargetKind::Image);

VisionPageLoad LoadVisionPages(const std::filesystem::path& xml_file, int dataset);

}  // namespace platform

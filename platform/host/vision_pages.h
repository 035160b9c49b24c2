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
#include "vision/feature_record.h"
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

// The maker and the host's tools name the record conversion through this header.
using vision::ComputeFeatureRecord;
using vision::FeatureChoice;

VisionPageLoad LoadVisionPages(const std::filesystem::path& xml_file, int dataset);

}  // namespace platform

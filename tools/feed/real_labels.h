#pragma once
// Real label art wrapped round cylinders for the vision tests and benches: photographs, scans
// and bands of typeset pages from Debian's documentation packages, cut by
// scripts/make-real-labels into a cache folder (its header gives the layout). Reading the set
// makes it first when it is missing, so a fresh build needs only the setup's packages.

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "devdb/device_database.h"
#include "tools/feed/feed_renderer.h"

namespace lumora::feed {

struct RealLabel {
    std::string id;
    std::filesystem::path file;  // its PNG
    cv::Mat picture;             // BGR: once round the cylinder, left edge to right edge
    LabelShape shape;            // centimetres
};

struct RealLabelSet {
    std::vector<RealLabel> database;
    std::vector<RealLabel> held_out;  // other parts of the same pictures and books
    std::string error{};              // set when the set could not be made or read
};

// The set at `side` pixels wide under `cache`, made by the script in `source_dir`/scripts
// when its index is missing.
RealLabelSet ReadRealLabels(const std::filesystem::path& source_dir,
                            const std::filesystem::path& cache, int side = 1024);

// The label as a device database holds it: its grey picture, its shape and the features the
// maker writes for a cylinder.
devdb::DeviceTarget LabelTargetOf(const RealLabel& label);

}  // namespace lumora::feed

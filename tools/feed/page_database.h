#pragma once
// Device-database pages made of generated page art (page_art.h), for tests, benchmarks and
// the demo: the grey picture a database keeps and the target that carries it.

#include <opencv2/core.hpp>
#include <string>

#include "devdb/device_database.h"

namespace lumora::feed {

// The generated page for `name` in grey, `width` x `height` pixels.
cv::Mat PagePicture(const std::string& name, int width = 360, int height = 509);

// An image target of printed size 20 x 28.28 showing PagePicture(name), with its features
// when `with_features` (as the maker writes them), else without (computed at load).
devdb::DeviceTarget PageTarget(const std::string& name, bool with_features = true, int width = 360,
                               int height = 509);

// A cylinder target: the generated art for `name` as a label `side_length` high round a
// cylinder of `diameter` (the picture as wide as the circumference at `pixels_per_unit`).
devdb::DeviceTarget LabelTarget(const std::string& name, double side_length, double diameter,
                                int pixels_per_unit = 24);

}  // namespace lumora::feed

/*
 * Turns a device database on disk into the pages that detection looks for. Each target with a
 * picture becomes one shared page with its own copy of the pixels, a surface model and features,
 * either converted from the stored record or extracted from the picture. The pages keep no
 * reference to the database, which is released on return.
 */
#include "platform/host/vision_pages.h"

#include <algorithm>

#include "vision/cylinder_fit.h"

namespace platform {
namespace {

// Keypoint i and descriptor row i describe the same point, so one loop fills both in record order.
vision::PageFeatures FromRecord(const devdb::TargetFeatures& record) {
    vision::PageFeatures features;
    const auto count = static_cast<int>(record.points.size());
    features.descriptors.create(count, static_cast<int>(record.descriptor_bytes), CV_8U);
    for (int i = 0; i < count; ++i) {
        const devdb::FeaturePoint& p = record.points[static_cast<std::size_t>(i)];
        features.keypoints.emplace_back(cv::Point2f(p.x, p.y), p.size, p.angle, p.response,
                                        p.octave);
        // Descriptors lie end to end in the record: at 32 bytes each, point 2 is read from offset
        // 64 into row 2.
        std::copy_n(
            record.descriptors.data() + static_cast<std::size_t>(i) * record.descriptor_bytes,
            record.descriptor_bytes, features.descriptors.ptr<std::uint8_t>(i));
    }
    return features;
}

// Every kind other than Image is modelled as a cone.
vision::TargetModel ModelOf(const devdb::DeviceTarget& target) {
    vision::TargetModel model;
    model.picture =
        cv::Size(static_cast<int>(target.picture.width), static_cast<int>(target.picture.height));
    if (target.kind == devdb::TargetKind::Image) {
        model.shape = vision::TargetModel::Shape::Plane;
        model.width = target.width;
        model.height = target.height;
    } else {
        model.shape = vision::TargetModel::Shape::Cone;
        model.side_length = target.side_length;
        model.top_diameter = target.top_diameter;
        model.bottom_diameter = target.bottom_diameter;
    }
    return model;
}

}  // namespace

VisionPageLoad LoadVisionPages(const std::filesystem::path& xml_file, int dataset) {
    VisionPageLoad load;
    auto database = devdb::LoadDeviceDatabase(xml_file);
    if (!database) {
        load.error = database.Error();
        return load;
    }
    for (const devdb::DeviceTarget& target : database.Targets()) {
        if (target.picture.pixels.empty())
            continue;  // a cylinder without a label picture cannot be seen
        auto page = std::make_shared<VisionPage>();
        page->name = target.name;
        page->dataset = dataset;
        page->model = ModelOf(target);
        // The Mat constructor only wraps the pixels, which belong to the local database; without
        // the clone the page would point at freed memory.
        page->picture = cv::Mat(page->model.picture, CV_8U,
                                const_cast<std::uint8_t*>(target.picture.pixels.data()))
                            .clone();
        // A record without points counts as missing, and the features are then extracted.
        if (target.features && !target.features->points.empty()) {
            page->features = FromRecord(*target.features);
        } else {
            page->features =
                target.kind == devdb::TargetKind::Cylinder
                    ? vision::ExtractPageFeatures(page->picture, vision::kLabelFeatures)
                    : vision::ExtractPageFeatures(page->picture);
            ++load.computed;
        }
        load.pages.push_back(std::move(page));
    }
    return load;
}

}  // namespace platform

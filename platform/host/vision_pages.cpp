#include "platform/host/vision_pages.h"

#include <algorithm>

#include "vision/cylinder_fit.h"
#include "vision/feature_selection.h"

namespace platform {
namespace {

vision::PageFeatures FromRecord(const devdb::TargetFeatures& record) {
    vision::PageFeatures features;
    const auto count = static_cast<int>(record.points.size());
    features.descriptors.create(count, static_cast<int>(record.descriptor_bytes), CV_8U);
    for (int i = 0; i < count; ++i) {
        const devdb::FeaturePoint& p = record.points[static_cast<std::size_t>(i)];
        features.keypoints.emplace_back(cv::Point2f(p.x, p.y), p.size, p.angle, p.response,
                                        p.octave);
        std::copy_n(
            record.descriptors.data() + static_cast<std::size_t>(i) * record.descriptor_bytes,
            record.descriptor_bytes, features.descriptors.ptr<std::uint8_t>(i));
    }
    return features;
}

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

devdb::TargetFeatures ComputeFeatureRecord(const devdb::GreyscalePicture& picture,
                                           FeatureChoice choice, devdb::TargetKind kind) {
    const cv::Mat grey(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8U,
                       const_cast<std::uint8_t*>(picture.pixels.data()));
    const bool label = kind == devdb::TargetKind::Cylinder;
    vision::PageFeatures found = label ? vision::ExtractPageFeatures(grey, vision::kLabelFeatures)
                                       : vision::ExtractPageFeatures(grey);
    if (choice == FeatureChoice::Distinctive)
        found = vision::SelectDistinctiveFeatures(
            grey, found, label ? vision::kSelectedLabelFeatures : vision::kSelectedPageFeatures);
    devdb::TargetFeatures record;
    if (!found.descriptors.empty())
        record.descriptor_bytes = static_cast<std::uint32_t>(found.descriptors.cols);
    for (std::size_t i = 0; i < found.keypoints.size(); ++i) {
        const cv::KeyPoint& k = found.keypoints[i];
        record.points.push_back({std::clamp(k.pt.x, 0.f, static_cast<float>(picture.width)),
                                 std::clamp(k.pt.y, 0.f, static_cast<float>(picture.height)),
                                 k.size, k.angle, k.response, k.octave});
        const std::uint8_t* row = found.descriptors.ptr<std::uint8_t>(static_cast<int>(i));
        record.descriptors.insert(record.descriptors.end(), row, row + record.descriptor_bytes);
    }
    return record;
}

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
        page->picture = cv::Mat(page->model.picture, CV_8U,
                                const_cast<std::uint8_t*>(target.picture.pixels.data()))
                            .clone();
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

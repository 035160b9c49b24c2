/*
 * Loads the label set from its cache folder, running the script first when there is no index, and
 * turns a label into a database target. The index drives the reading: each entry names a picture
 * and gives the cylinder's sizes, and its held-out flag picks the list it joins. Failures are
 * reported through the set's `error`, which callers must check, because labels read before a bad
 * entry stay in the lists.
 */
#include "tools/feed/real_labels.h"

#include "platform/host/vision_pages.h"
#include "tools/feed/real_pages.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace lumora::feed {

namespace fs = std::filesystem;

RealLabelSet ReadRealLabels(const fs::path& source_dir, const fs::path& cache, int side) {
    RealLabelSet set;
    // The width is part of the folder's name, so sets of different widths can share one cache.
    const fs::path folder = cache / ("labels-" + std::to_string(side));
    // The index, not the folder, marks a set as made: a folder without one runs the script again.
    if (!fs::exists(folder / "index.json")) {
        const std::string command = ShellQuoted(source_dir / "scripts" / "make-real-labels") +
                                    " --side " + std::to_string(side) + " --out " +
                                    ShellQuoted(cache);
        // A zero exit status is not enough; the index must also be where this function looks for
        // it.
        if (std::system(command.c_str()) != 0 || !fs::exists(folder / "index.json")) {
            set.error = "could not make the real labels: " + command;
            return set;
        }
    }
    std::ifstream in(folder / "index.json");
    // With exceptions turned off, malformed JSON or a file that did not open gives a discarded
    // value, which is tested before the value is searched.
    const auto index = nlohmann::json::parse(in, nullptr, false);
    if (index.is_discarded() || !index.contains("labels")) {
        set.error = "unreadable index: " + (folder / "index.json").string();
        return set;
    }
    for (const auto& entry : index["labels"]) {
        RealLabel label;
        label.id = entry.value("id", "");
        label.file = folder / entry.value("file", "");
        label.picture = cv::imread(label.file.string(), cv::IMREAD_COLOR);
        // A missing size becomes 0 and is rejected by the check below.
        label.shape.side_length = entry.value("side_length", 0.0);
        label.shape.top_diameter = entry.value("top_diameter", 0.0);
        label.shape.bottom_diameter = entry.value("bottom_diameter", 0.0);
        if (label.picture.empty() || label.shape.side_length <= 0 ||
            label.shape.top_diameter <= 0 || label.shape.bottom_diameter <= 0) {
            set.error = "unreadable label " + label.id + " in " + folder.string();
            return set;
        }
        (entry.value("held_out", false) ? set.held_out : set.database).push_back(std::move(label));
    }
    return set;
}

devdb::DeviceTarget LabelTargetOf(const RealLabel& label) {
    devdb::DeviceTarget target;
    target.name = label.id;
    target.kind = devdb::TargetKind::Cylinder;
    target.side_length = static_cast<float>(label.shape.side_length);
    target.top_diameter = static_cast<float>(label.shape.top_diameter);
    target.bottom_diameter = static_cast<float>(label.shape.bottom_diameter);
    cv::Mat grey;
    cv::cvtColor(label.picture, grey, cv::COLOR_BGR2GRAY);
    target.picture.width = static_cast<std::uint32_t>(grey.cols);
    target.picture.height = static_cast<std::uint32_t>(grey.rows);
    target.picture.pixels.assign(grey.data, grey.data + grey.total());
    // Needs the pixels and the kind set above, as both go into the record.
    target.features =
        platform::ComputeFeatureRecord(target.picture, platform::FeatureChoice::All, target.kind);
    return target;
}

}  // namespace lumora::feed

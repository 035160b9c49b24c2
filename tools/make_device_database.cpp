// lumora-make-device-database: builds a device database pair (<stem>.xml + <stem>.dat) from a
// JSON description of its targets.
//
//   lumora-make-device-database description.json out/KorvexDeviceData
//
//   {"patternSide": 128,
//    "targets": [
//      {"name": "page_video_loop", "kind": "image", "size": [20, 20], "picture": "page.png"},
//      {"name": "quiz_page", "kind": "image", "size": [20, 20]},
//      {"name": "cylinder_mug", "kind": "cylinder",
//       "sideLength": 9.5, "topDiameter": 8, "bottomDiameter": 8}]}
//
// "picture" is a PNG, JPEG or binary PGM file of any size, relative to the description's folder,
// turned to 8-bit greyscale and reduced so its long side is at most "maxPictureSide" pixels (per
// target or for the file; 1024 unless given); without it an image target gets a generated test
// pattern of "patternSide" pixels a side (per target or for the whole file; 128 unless given),
// seeded by the target's name. A cylinder's picture is its label unrolled (optional).
//
// Every target with a picture gets its features (keypoints and binary descriptors) in the DAT,
// so the tracker need not compute them at load: the 400 that the camera finds most reliably
// (vision/feature_selection.h). The DAT is written compact (deflated pictures, 20-byte
// keypoints): a printed page takes about 40 KB.

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "build_settings.h"
#include "devdb/device_database.h"
#include "devdb/target_test_pattern.h"
#include "platform/host/vision_pages.h"
#include "platform/web_request.h"

namespace {

namespace fs = std::filesystem;
using devdb::DeviceTarget;
using devdb::GreyscalePicture;
using devdb::TargetKind;

// The shift gives 67,108,864 bytes (64 MiB). LoadPicture compares the file's size on disk with it
// before decoding, so a huge file is turned down without being read into memory.
constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;
constexpr std::uint32_t kDefaultPatternSide = 128;
constexpr std::uint32_t kDefaultMaxPictureSide = 1024;

// Thrown for faults in the description or its pictures, with a message that says where the fault
// is. It derives from std::runtime_error, so the last catch in main prints it and exits with 1.
class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An absent key and a value of another type end in the same error, and `where` puts the target's
// number and name in front of it.
float Number(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        throw DescriptionError(where + ": \"" + key + "\" must be a number");
    }
    return it->get<float>();
}

// Returns the picture as tightly packed 8-bit grey pixels, top row first, with neither side longer
// than `max_side`. Every failure throws, so a caller never gets an empty picture back.
GreyscalePicture LoadPicture(const fs::path& path, std::uint32_t max_side,
                             const std::string& where) {
    std::error_code ec;
    // With an error code, file_size reports failure as the largest possible value. A file whose
    // size cannot be read therefore also exceeds the limit and ends in this error.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxPictureFileBytes) {
        throw DescriptionError(where + ": picture " + path.string() + " is missing or too large");
    }
    // The greyscale flag yields one 8-bit channel whatever the file holds, which the row copy
    // below relies on. imread reports an undecodable file by an empty matrix.
    cv::Mat grey = cv::imread(path.string(), cv::IMREAD_GRAYSCALE);
    if (grey.empty()) {
        throw DescriptionError(where + ": cannot read picture " + path.string() +
                               " (not a PNG, JPEG or PGM file)");
    }
    const int long_side = std::max(grey.cols, grey.rows);
    // Pictures are only ever reduced. With `max_side` 1024, a 4000x3000 picture gets scale 0.256
    // and becomes 1024x768, while an 800x600 one stays as it is.
    if (long_side > static_cast<int>(max_side)) {
        const double scale = static_cast<double>(max_side) / long_side;
        cv::Mat reduced;
        // The empty size tells resize to work out the result from the two scale factors.
        // INTER_AREA averages the source pixels under each result pixel, which avoids aliasing
        // when shrinking.
        cv::resize(grey, reduced, cv::Size(), scale, scale, cv::INTER_AREA);
        grey = reduced;
    }
    GreyscalePicture picture;
    picture.width = static_cast<std::uint32_t>(grey.cols);
    picture.height = static_cast<std::uint32_t>(grey.rows);
    // Copied row by row because a cv::Mat may have padding between its rows, while `pixels` must
    // hold exactly width times height bytes.
    for (int row = 0; row < grey.rows; ++row) {
        const std::uint8_t* line = grey.ptr<std::uint8_t>(row);
        picture.pixels.insert(picture.pixels.end(), line, line + grey.cols);
    }
    return picture;
}

// A side in pixels given by `key` ("patternSide", "maxPictureSide"), or `fallback`.
std::uint32_t SideSetting(const nlohmann::json& object, const char* key, std::uint32_t fallback) {
    auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (!it->is_number_unsigned() || *it < 1 ||
        *it > devdb::DeviceDatabaseLimits::kMaxPictureSide) {
        throw DescriptionError(std::string("\"") + key + "\" must be a whole number of 1 to 4096");
    }
    return it->get<std::uint32_t>();
}

// The two side limits in force at one level. The initial values apply when neither the file nor
// the target sets a key.
struct PictureSettings {
    std::uint32_t pattern_side = kDefaultPatternSide;
    std::uint32_t max_side = kDefaultMaxPictureSide;
};

// Used once for the file, then for each target with the file's result as `fallback`. Each key
// falls back separately: a file with patternSide 256 and a target with maxPictureSide 512 give
// that target 256 and 512.
PictureSettings ReadPictureSettings(const nlohmann::json& object, PictureSettings fallback) {
    return {SideSetting(object, "patternSide", fallback.pattern_side),
            SideSetting(object, "maxPictureSide", fallback.max_side)};
}

// An empty result means only that the key is absent. A wrong type or an unreadable file throws, so
// a mistyped file name cannot quietly turn into a generated pattern.
std::optional<GreyscalePicture> PictureOf(const nlohmann::json& entry, const fs::path& folder,
                                          std::uint32_t max_side, const std::string& where) {
    if (!entry.contains("picture")) {
        return std::nullopt;
    }
    if (!entry["picture"].is_string()) {
        throw DescriptionError(where + ": \"picture\" must be a file name");
    }
    // The / operator drops `folder` when the name is an absolute path, so such paths work too.
    return LoadPicture(folder / entry["picture"].get<std::string>(), max_side, where);
}

DeviceTarget ReadTarget(const nlohmann::json& entry, std::size_t index, const fs::path& folder,
                        PictureSettings file_settings) {
    std::string where = "target " + std::to_string(index + 1);
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
        throw DescriptionError(where + ": needs a \"name\" text");
    }
    const PictureSettings settings = ReadPictureSettings(entry, file_settings);
    DeviceTarget target;
    target.name = entry["name"].get<std::string>();
    where += " \"" + target.name + "\"";
    const std::string kind = entry.value("kind", "");
    if (kind == "image") {
        target.kind = TargetKind::Image;
        const auto& size = entry.value("size", nlohmann::json::array());
        if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number()) {
            throw DescriptionError(where + ": \"size\" must be [width, height]");
        }
        target.width = size[0].get<float>();
        target.height = size[1].get<float>();
        if (auto picture = PictureOf(entry, folder, settings.max_side, where)) {
            target.picture = std::move(*picture);
        } else {
            target.picture = devdb::MakeTargetTestPattern(target.name, settings.pattern_side);
        }
    } else if (kind == "cylinder") {
        target.kind = TargetKind::Cylinder;
        target.side_length = Number(entry, "sideLength", where);
        target.top_diameter = Number(entry, "topDiameter", where);
        target.bottom_diameter = Number(entry, "bottomDiameter", where);
        if (auto picture = PictureOf(entry, folder, settings.max_side, where)) {
            target.picture = std::move(*picture);
        }
    } else {
        throw DescriptionError(where + ": \"kind\" must be \"image\" or \"cylinder\"");
    }
    if (!target.picture.pixels.empty()) {
        target.features = platform::ComputeFeatureRecord(target.picture,
                                                         platform::FeatureChoice::All, target.kind);
    }
    return target;
}

// Targets keep the order of the list. The first faulty one throws, so no partial list is returned.
std::vector<DeviceTarget> ReadDescription(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw DescriptionError("cannot open " + path.string());
    }
    // The last argument turns parse exceptions off; malformed JSON comes back as a discarded value
    // and shares the message below, which names the file.
    const nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded() || !description.is_object() ||
        !description.contains("targets") || !description["targets"].is_array()) {
        throw DescriptionError(path.string() + ": expected a JSON object with a \"targets\" list");
    }
    const PictureSettings settings = ReadPictureSettings(description, {});
    std::vector<DeviceTarget> targets;
    const auto& entries = description["targets"];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // For a description given as a bare file name the parent path is empty, and pictures are
        // then looked up from the working directory.
        targets.push_back(ReadTarget(entries[i], i, path.parent_path(), settings));
    }
    return targets;
}

// Why the pair cannot be written beside `stem` (its folder missing or not writable), named as
// the system names it; "" when it can.
std::string OutputFolderProblem(const fs::path& stem) {
    const fs::path folder = stem.parent_path().empty() ? fs::path(".") : stem.parent_path();
    std::error_code error;
    if (!fs::exists(folder, error))
        return "no folder " + folder.string() + " (" + std::strerror(ENOENT) + ")";
    if (!fs::is_directory(folder, error))
        return folder.string() + " is not a folder (" + std::strerror(ENOTDIR) + ")";
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "folder " + folder.string() + ": " + std::strerror(errno);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Writes a device database pair (STEM.xml and STEM.dat) from a description.",
                 "lumora-make-device-database"};
    cli.set_version_flag("--version", build_settings::kVersion);
    std::string description;
    std::string output;
    // Both are checked after parsing, so that an unknown option is named first.
    cli.add_option("DESCRIPTION", description, "the targets, as JSON (docs/device-database.md)");
    cli.add_option("STEM", output, "where to write: STEM.xml and STEM.dat");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = cli.exit(error);
        return status == 0 ? 0 : 2;
    }
    if (description.empty() || output.empty()) {
        std::cerr << "lumora-make-device-database: give DESCRIPTION and STEM\n"
                     "Run with --help for more information.\n";
        return 2;
    }
    try {
        const fs::path stem = output;
        if (const std::string problem = OutputFolderProblem(stem); !problem.empty()) {
            std::cerr << "lumora-make-device-database: cannot write " << stem.string()
                      << ".xml and .dat: " << problem << "\n";
            return 1;
        }
        std::vector<DeviceTarget> targets = ReadDescription(description);
        if (auto e = devdb::WriteDeviceDatabase(targets, stem); !e.empty()) {
            std::cerr << "lumora-make-device-database: " << e << "\n";
            return 1;
        }
        fs::path dat = stem;
        dat += ".dat";
        if (fs::file_size(dat) > platform::kMaxDatabaseFileBytes) {
            // Every feature of every page finds pages best, but the app downloads at most
            // 64 MiB: a pair that large keeps each page's most distinctive features instead.
            for (DeviceTarget& target : targets) {
                if (!target.picture.pixels.empty())
                    target.features = platform::ComputeFeatureRecord(
                        target.picture, platform::FeatureChoice::Distinctive, target.kind);
            }
            if (auto e = devdb::WriteDeviceDatabase(targets, stem); !e.empty()) {
                std::cerr << "lumora-make-device-database: " << e << "\n";
                return 1;
            }
            std::cout << "kept each page's most distinctive features: with all of them "
                      << stem.filename().string() << ".dat would pass the app's 64 MiB limit\n";
        }
        fs::path check = stem;
        check += ".xml";
        const auto loaded = devdb::LoadDeviceDatabase(check);
        if (!loaded) {
            std::cerr << "lumora-make-device-database: written pair does not read back: "
                      << loaded.Error() << "\n";
            return 1;
        }
        std::cout << "wrote " << stem.string() << ".xml and .dat: " << targets.size()
                  << " targets\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumora-make-device-database: " << e.what() << "\n";
        return 1;
    }
}

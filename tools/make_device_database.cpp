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
// "picture" is a PNG or binary PGM file, relative to the description's folder, turned to 8-bit
// greyscale; without it the target gets a generated test pattern of "patternSide" pixels a side
// (per target or for the whole file; 128 unless given), seeded by the target's name.

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_PNM
#include <stb/stb_image.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/device_database.h"
#include "platform/sim/target_test_pattern.h"

namespace {

namespace fs = std::filesystem;
using platform::sim::DeviceTarget;
using platform::sim::GreyscalePicture;
using platform::sim::TargetKind;

constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;
constexpr std::uint32_t kDefaultPatternSide = 128;

class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

float Number(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        throw DescriptionError(where + ": \"" + key + "\" must be a number");
    }
    return it->get<float>();
}

GreyscalePicture LoadPicture(const fs::path& path, const std::string& where) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxPictureFileBytes) {
        throw DescriptionError(where + ": picture " + path.string() + " is missing or too large");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 1);
    if (pixels == nullptr) {
        throw DescriptionError(where + ": cannot read picture " + path.string() + " (" +
                               stbi_failure_reason() + ")");
    }
    constexpr auto kMax = static_cast<int>(platform::sim::DeviceDatabaseLimits::kMaxPictureSide);
    if (width < 1 || height < 1 || width > kMax || height > kMax) {
        stbi_image_free(pixels);
        throw DescriptionError(where + ": picture must be 1 to " + std::to_string(kMax) +
                               " pixels a side");
    }
    GreyscalePicture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.pixels.assign(pixels, pixels + std::size_t{picture.width} * picture.height);
    stbi_image_free(pixels);
    return picture;
}

std::uint32_t PatternSide(const nlohmann::json& object, std::uint32_t fallback) {
    auto it = object.find("patternSide");
    if (it == object.end()) {
        return fallback;
    }
    if (!it->is_number_unsigned() || *it < 1 ||
        *it > platform::sim::DeviceDatabaseLimits::kMaxPictureSide) {
        throw DescriptionError("\"patternSide\" must be a whole number of 1 to 4096");
    }
    return it->get<std::uint32_t>();
}

DeviceTarget ReadTarget(const nlohmann::json& entry, std::size_t index, const fs::path& folder,
                        std::uint32_t pattern_side) {
    std::string where = "target " + std::to_string(index + 1);
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
        throw DescriptionError(where + ": needs a \"name\" text");
    }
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
        if (entry.contains("picture")) {
            if (!entry["picture"].is_string()) {
                throw DescriptionError(where + ": \"picture\" must be a file name");
            }
            target.picture = LoadPicture(folder / entry["picture"].get<std::string>(), where);
        } else {
            target.picture =
                platform::sim::MakeTargetTestPattern(target.name, PatternSide(entry, pattern_side));
        }
    } else if (kind == "cylinder") {
        target.kind = TargetKind::Cylinder;
        target.side_length = Number(entry, "sideLength", where);
        target.top_diameter = Number(entry, "topDiameter", where);
        target.bottom_diameter = Number(entry, "bottomDiameter", where);
    } else {
        throw DescriptionError(where + ": \"kind\" must be \"image\" or \"cylinder\"");
    }
    return target;
}

std::vector<DeviceTarget> ReadDescription(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw DescriptionError("cannot open " + path.string());
    }
    const nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded() || !description.is_object() ||
        !description.contains("targets") || !description["targets"].is_array()) {
        throw DescriptionError(path.string() + ": expected a JSON object with a \"targets\" list");
    }
    const std::uint32_t pattern_side = PatternSide(description, kDefaultPatternSide);
    std::vector<DeviceTarget> targets;
    const auto& entries = description["targets"];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        targets.push_back(ReadTarget(entries[i], i, path.parent_path(), pattern_side));
    }
    return targets;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Writes a device database pair (STEM.xml and STEM.dat) from a description.",
                 "lumora-make-device-database"};
    cli.set_version_flag("--version", LUMORA_VERSION);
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
        const std::vector<DeviceTarget> targets = ReadDescription(description);
        const fs::path stem = output;
        if (auto e = platform::sim::WriteDeviceDatabase(targets, stem); !e.empty()) {
            std::cerr << "lumora-make-device-database: " << e << "\n";
            return 1;
        }
        fs::path check = stem;
        check += ".xml";
        const auto loaded = platform::sim::LoadDeviceDatabase(check);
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

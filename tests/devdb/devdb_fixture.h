/*
 * Builds small image and cylinder targets in memory and gives each test an empty temporary folder
 * for the XML and DAT written from them. A typical test writes the samples at the stem, reads the
 * DAT as raw bytes, spoils and rewrites them, then loads the pair through the XML path. The paths
 * all derive from the folder chosen in SetUp, so they are of use only from then on.
 */
#pragma once
// Shared pieces of the device database tests: sample targets and a fixture that gives each test
// its own folder for a DeviceData pair.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devdb/device_database.h"

namespace devdb_test {

namespace fs = std::filesystem;
using devdb::DeviceTarget;
using devdb::TargetKind;

using Bytes = std::vector<std::uint8_t>;

inline DeviceTarget Image(std::string name, float w, float h, std::uint32_t pw, std::uint32_t ph) {
    DeviceTarget t;
    t.name = std::move(name);
    t.width = w;
    t.height = h;
    t.picture.width = pw;
    t.picture.height = ph;
    for (std::uint32_t i = 0; i < pw * ph; ++i) {
        // Reads t.name because name has been moved from. For "page_one", 8 letters long, the
        // pixels run 8, 45, 82 and wrap at 256, so neighbours differ and a shifted or swapped
        // picture shows.
        t.picture.pixels.push_back(static_cast<std::uint8_t>(i * 37 + t.name.size()));
    }
    return t;
}

// The picture stays empty; a test that wants a label fills it in.
inline DeviceTarget Cylinder(std::string name, float side, float top, float bottom) {
    DeviceTarget t;
    t.name = std::move(name);
    t.kind = TargetKind::Cylinder;
    t.side_length = side;
    t.top_diameter = top;
    t.bottom_diameter = bottom;
    return t;
}

// Image 1, cylinder 2, image 3: in the DAT, sections are info 1, picture 1, info 2, info 3,
// picture 3.
inline std::vector<DeviceTarget> SampleTargets() {
    // The last name holds a two-byte UTF-8 letter and characters that XML must escape.
    return {Image("page_one", 21.0f, 29.7f, 4, 3), Cylinder("mug", 9.5f, 8.0f, 7.25f),
            Image("Seite \xC3\xBC & <\"2\">", 0.1f, 0.3f, 2, 5)};
}

class DeviceDatabaseFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the test's own name goes into the path, so tests running at the same time need
        // different names.
        folder_ = fs::temp_directory_path() /
                  ("lumora_devdb_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that died before TearDown left behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Stem() const { return folder_ / "DeviceData"; }
    fs::path Xml() const { return folder_ / "DeviceData.xml"; }
    fs::path Dat() const { return folder_ / "DeviceData.dat"; }

    static std::string ReadText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteText(const fs::path& p, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // a load follows.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    Bytes ReadDat() const {
        const std::string text = ReadText(Dat());
        return {text.begin(), text.end()};
    }
    void WriteDat(const Bytes& bytes) const { WriteText(Dat(), {bytes.begin(), bytes.end()}); }

    fs::path folder_;
};

}  // namespace devdb_test

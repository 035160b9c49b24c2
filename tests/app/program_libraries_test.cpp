// What the programs load before their first line runs: the reader's app and the server never
// need OpenCV's picture and video readers (which bring GDAL, GDCM and some 240 other format
// libraries), and the app loads FFmpeg, the drawing, window and sound libraries only when it
// first plays, draws or opens a window.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The libraries an ELF file names as needed (readelf's dynamic section).
std::vector<std::string> NeededLibraries(const std::filesystem::path& program) {
    const std::string command = "readelf -d '" + program.string() + "'";
    const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    EXPECT_TRUE(pipe) << command;
    std::vector<std::string> needed;
    std::array<char, 512> line{};
    while (pipe && std::fgets(line.data(), line.size(), pipe.get())) {
        const std::string text = line.data();
        const auto open = text.find("Shared library: [");
        if (open != std::string::npos)
            needed.push_back(text.substr(open + 17, text.find(']', open) - open - 17));
    }
    return needed;
}

void ExpectNoneOf(const std::filesystem::path& program, std::initializer_list<const char*> names) {
    const auto needed = NeededLibraries(program);
    ASSERT_FALSE(needed.empty()) << program << " names no libraries: not built?";
    for (const std::string& library : needed) {
        for (const char* name : names)
            EXPECT_FALSE(library.starts_with(name)) << program.filename() << " needs " << library;
    }
}

TEST(ProgramLibraries, TheAppLoadsNoPictureReadersAndNoMediaOrDesktopLibrariesAtStart) {
    ExpectNoneOf(std::filesystem::path(LUMORA_BINARY_DIR) / "lumora",
                 {"libopencv_imgcodecs", "libopencv_videoio", "libavcodec", "libavformat",
                  "libavutil", "libswscale", "libswresample", "libSDL2", "libasound", "libEGL",
                  "libGLESv2", "libglfw", "libfreetype"});
}

TEST(ProgramLibraries, TheServerLoadsNoOpenCvPictureReaders) {
    ExpectNoneOf(std::filesystem::path(LUMORA_BINARY_DIR) / "lumora-content-server",
                 {"libopencv_imgcodecs", "libopencv_videoio", "libopencv_highgui"});
}

}  // namespace

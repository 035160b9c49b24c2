// lumora-make-camera-feed: renders a camera feed of printed pages with known poses, for trying
// and measuring the vision tracker, or one generated page. The script's format is in
// docs/camera-feed.md; the truth file has one line per frame in the shape `lumora run --poses`
// writes.
//
//   lumora-make-camera-feed script.json out.mp4 out-truth.jsonl
//   lumora-make-camera-feed --page NAME out.png [WIDTH HEIGHT]   (600x848 unless given)

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/imgcodecs.hpp>

#include "build_settings.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_art.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace lumora::feed;

// A missing end is 0, so an entry with neither "from" nor "to" gives the span 0 to 0.
lumora::feed::Span SpanOf(const json& entry) {
    return {entry.value("from", 0.0), entry.value("to", 0.0)};
}

// Failures leave as exceptions, which WriteFeedFiles turns into a message and status 1. The
// defaults given to value() cover a missing key only: a key holding the wrong kind of value, such
// as text for "fps", throws.
FeedScript ReadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    const json j = json::parse(in);
    FeedScript script;
    script.width = j.value("width", 640);
    script.height = j.value("height", 480);
    script.fps = j.value("fps", 30.0);
    script.seconds = j.value("seconds", 3.0);
    script.vertical_fov = j.value("fov", 60.0);
    script.seed = j.value("seed", 1u);
    script.effects.noise = j.value("noise", 2.0);
    // Written as !(x > 0) so that a NaN is refused along with zero and negatives. The product caps
    // the feed at 100000 frames: 3600 seconds at 30 fps would be 108000 and is refused.
    if (script.width < 16 || script.height < 16 || script.width > 4096 || script.height > 4096 ||
        !(script.fps > 0) || !(script.seconds > 0) || script.seconds * script.fps > 100000)
        throw std::runtime_error("frame size, fps or length out of range");
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (const json& p : j.at("pages")) {
        FeedPage page;
        page.name = p.at("name").get<std::string>();
        if (p.contains("picture")) {
            // Beside the script unless it is an absolute path.
            const std::string file =
                (std::filesystem::path(folder) / p["picture"].get<std::string>()).string();
            page.picture = cv::imread(file, cv::IMREAD_COLOR);
            if (page.picture.empty())
                throw std::runtime_error("cannot read picture " + file);
        }
        if (p.contains("label")) {
            const json& l = p["label"];
            LabelShape label{l.value("side_length", 10.0), l.value("top_diameter", 8.0),
                             l.value("bottom_diameter", 8.0)};
            // These limits also bound the art generated below: at 24 pixels per unit the largest
            // label is 7539 pixels around and 2400 high.
            if (!(label.side_length > 0) || !(label.top_diameter > 0) ||
                !(label.bottom_diameter > 0) || label.side_length > 100 ||
                label.top_diameter > 100 || label.bottom_diameter > 100)
                throw std::runtime_error("label sizes out of range for " + page.name);
            page.label = label;
        }
        // Runs after the label is read, because a label sets the shape of generated art: the
        // circumference at its wider end by its side length. The default label gives pi * 8 * 24 =
        // 603 by 10 * 24 = 240 pixels, both cut to whole numbers.
        if (page.picture.empty()) {
            constexpr double kPixelsPerUnit = 24;
            page.picture =
                page.label ? MakePageArt(page.name,
                                         static_cast<int>(std::numbers::pi *
                                                          std::max(page.label->top_diameter,
                                                                   page.label->bottom_diameter) *
                                                          kPixelsPerUnit),
                                         static_cast<int>(page.label->side_length * kPixelsPerUnit))
                           : MakePageArt(page.name);
        }
        const json size = p.value("size", json::array({20.0, 28.28}));
        page.width = size.at(0).get<double>();
        page.height = size.at(1).get<double>();
        // "keys" must be present, unlike the members of a key: those left out are 0, except z,
        // which is 50. The keys stay in the script's order; nothing here sorts them by t.
        for (const json& k : p.at("keys")) {
            page.keys.push_back({k.value("t", 0.0), k.value("x", 0.0), k.value("y", 0.0),
                                 k.value("z", 50.0), k.value("yaw", 0.0), k.value("pitch", 0.0),
                                 k.value("roll", 0.0)});
        }
        script.pages.push_back(std::move(page));
    }
    for (const json& b : j.value("blur", json::array()))
        script.effects.blur.push_back({SpanOf(b), b.value("length", 9), b.value("angle", 0.0)});
    for (const json& l : j.value("lighting", json::array()))
        script.effects.lighting.push_back(
            {SpanOf(l), l.value("gain", 1.0), l.value("offset", 0.0)});
    for (const json& o : j.value("occluders", json::array())) {
        // "box" has no default and needs four numbers in cv::Rect2d's order, x, y, width, height:
        // [10, 20, 30, 40] reaches from 10 to 40 across and from 20 to 60 down.
        const json box = o.at("box");
        script.effects.occluders.push_back(
            {SpanOf(o), cv::Rect2d(box.at(0).get<double>(), box.at(1).get<double>(),
                                   box.at(2).get<double>(), box.at(3).get<double>())});
    }
    return script;
}

// A side given on the command line; 0 when it is not a whole number.
int Side(const std::string& text) {
    int side = 0;
    // from_chars takes no leading space or plus sign and stops at the first character that is not
    // a digit, so the end must be the text's end: "600" gives 600, "600px" gives 0. A number too
    // big for int sets the error and also gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    return error == std::errc() && end == text.data() + text.size() ? side : 0;
}

// Returns the process's exit status: 2 for a size out of range, 1 when the file cannot be written.
// The size check also catches the 0 that Side gives for text that is not a number.
int WritePage(const std::string& name, const std::string& file, int width, int height) {
    if (width < 64 || height < 64 || width > 4096 || height > 4096) {
        std::cerr << "lumora-make-camera-feed: page size must be 64 to 4096 pixels a side\n";
        return 2;
    }
    std::error_code ec;
    const fs::path folder = fs::path(file).parent_path();
    // A bare file name has no folder part and goes to the working directory, so only a named
    // folder is looked up. With ec, a failed lookup reads as false instead of throwing.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        std::cerr << "lumora-make-camera-feed: cannot write " << file << ": no folder "
                  << folder.string() << "\n";
        return 1;
    }
    if (!cv::imwrite(file, MakePageArt(name, width, height))) {
        std::cerr << "lumora-make-camera-feed: cannot write " << file
                  << " (the name must end in a picture suffix such as .png)\n";
        return 1;
    }
    std::cout << "wrote " << file << ": page \"" << name << "\", " << width << "x" << height
              << "\n";
    return 0;
}

int WriteFeedFiles(const std::string& script, const std::string& video, const std::string& truth) {
    try {
        // The script is read in full before WriteFeed is given the output names, so a faulty
        // script ends in the catch below.
        const FeedRenderer renderer(ReadScript(script));
        if (auto e = WriteFeed(renderer, video, truth); !e.empty()) {
            std::cerr << "lumora-make-camera-feed: " << e << "\n";
            return 1;
        }
        std::cout << "wrote " << video << " and " << truth << ": " << renderer.FrameCount()
                  << " frames\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumora-make-camera-feed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "Renders a camera feed of printed pages with known poses (docs/camera-feed.md), "
        "or one generated page.",
        "lumora-make-camera-feed"};
    cli.set_version_flag("--version", build_settings::kVersion);
    std::vector<std::string> files;
    std::string page;
    // Checked after parsing, so that an unknown option is named first.
    cli.add_option("FILES", files,
                   "SCRIPT.json VIDEO.mp4 TRUTH.jsonl: the feed, and one line of true poses per "
                   "frame; with --page: PAGE.png [WIDTH HEIGHT] (600 848 pixels unless given)");
    cli.add_option("--page", page, "write the generated page of this name instead of a feed");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version also arrive as a ParseError, for which exit() prints the text and
        // returns 0. Other codes are folded into 2, the status for a wrong command line.
        const int status = cli.exit(error);
        return status == 0 ? 0 : 2;
    }
    if (!page.empty() && files.size() == 1)
        return WritePage(page, files[0], 600, 848);
    // With --page, two names match no case and fall through to the usage message: a width needs
    // its height.
    if (!page.empty() && files.size() == 3)
        return WritePage(page, files[0], Side(files[1]), Side(files[2]));
    if (page.empty() && files.size() == 3)
        return WriteFeedFiles(files[0], files[1], files[2]);
    std::cerr << "lumora-make-camera-feed: give SCRIPT.json VIDEO.mp4 TRUTH.jsonl, or --page NAME "
                 "PAGE.png [WIDTH HEIGHT]\nRun with --help for more information.\n";
    return 2;
}

// lumora-make-camera-feed: renders a camera feed of printed pages with known poses, for trying
// and measuring the vision tracker.
//
//   lumora-make-camera-feed script.json out.mp4 out-truth.jsonl
//   lumora-make-camera-feed --page NAME out.png [WIDTH HEIGHT]   (a generated page, 600x848)
//
//   {"width": 640, "height": 480, "fps": 30, "seconds": 4, "fov": 60, "seed": 1, "noise": 2,
//    "pages": [{"name": "page_video_loop", "picture": "page.png", "size": [20, 28.28],
//               "keys": [{"t": 0, "x": -40, "y": 0, "z": 50},
//                        {"t": 1, "x": 0, "y": 0, "z": 50, "yaw": 20, "pitch": 0, "roll": 5}]}],
//    "blur": [{"from": 2, "to": 2.5, "length": 9, "angle": 0}],
//    "lighting": [{"from": 3, "to": 4, "gain": 0.7, "offset": 10}],
//    "occluders": [{"from": 1, "to": 2, "box": [0.4, 0.3, 0.2, 0.4]}]}
//
// A page with "label": {"side_length": 10, "top_diameter": 8, "bottom_diameter": 8} is a label
// round a cylinder (or cone) instead, its position the middle of the axis, its picture
// unwrapped (generated: as wide as the circumference, 24 pixels a unit).
// A page without "picture" gets a generated printed-looking page seeded by its name. Positions
// are the page centre in the camera's frame (x right, y down, z forward), in scene units; the
// page is in view from its first key's time to its last's. The truth file has one line per
// frame in the shape `lumora run --poses` writes.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/imgcodecs.hpp>

#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_art.h"

namespace {

using nlohmann::json;
using namespace lumora::feed;

lumora::feed::Span SpanOf(const json& entry) {
    return {entry.value("from", 0.0), entry.value("to", 0.0)};
}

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
            if (!(label.side_length > 0) || !(label.top_diameter > 0) ||
                !(label.bottom_diameter > 0) || label.side_length > 100 ||
                label.top_diameter > 100 || label.bottom_diameter > 100)
                throw std::runtime_error("label sizes out of range for " + page.name);
            page.label = label;
        }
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
        const json box = o.at("box");
        script.effects.occluders.push_back(
            {SpanOf(o), cv::Rect2d(box.at(0).get<double>(), box.at(1).get<double>(),
                                   box.at(2).get<double>(), box.at(3).get<double>())});
    }
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--page") {
        const int width = argc >= 6 ? std::atoi(argv[4]) : 600;
        const int height = argc >= 6 ? std::atoi(argv[5]) : 848;
        if (width < 64 || height < 64 || width > 4096 || height > 4096) {
            std::cerr << "lumora-make-camera-feed: page size must be 64 to 4096 pixels a side\n";
            return 2;
        }
        if (!cv::imwrite(argv[3], MakePageArt(argv[2], width, height))) {
            std::cerr << "lumora-make-camera-feed: cannot write " << argv[3] << "\n";
            return 1;
        }
        return 0;
    }
    if (argc != 4) {
        std::cerr << "usage: lumora-make-camera-feed <script.json> <out.mp4> <out-truth.jsonl>\n";
        return 2;
    }
    try {
        const FeedRenderer renderer(ReadScript(argv[1]));
        if (auto e = WriteFeed(renderer, argv[2], argv[3]); !e.empty()) {
            std::cerr << "lumora-make-camera-feed: " << e << "\n";
            return 1;
        }
        std::cout << "wrote " << argv[2] << " and " << argv[3] << ": " << renderer.FrameCount()
                  << " frames\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumora-make-camera-feed: " << e.what() << "\n";
        return 1;
    }
}

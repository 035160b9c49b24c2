/*
 * Draws the scenario's world offscreen and sends the pictures to a film, to PNG files, or to both.
 * The two paths share one renderer and one set of screen inputs, but only the film keeps state
 * between calls: the virtual time its next picture is due. So film frames must arrive in time
 * order, while a PNG can be taken between any two frames.
 */
#include "app/scenario/screen_capture.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace app {
namespace {

constexpr double kFilmFrameSeconds = 1.0 / 30.0;

// Letters, digits and dashes only: a step's label becomes part of a file name.
std::string FileWord(const std::string& text) {
    std::string word;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            word += static_cast<char>(std::tolower(u));
        else if (!word.empty() && word.back() != '-')
            word += '-';
    }
    while (!word.empty() && word.back() == '-')
        word.pop_back();
    return word.empty() ? "step" : word.substr(0, 60);
}

}  // namespace

glm::ivec2 ParseFrameSize(const std::string& text) {
    int width = 0;
    int height = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "540x960p" converts three items, "540x" only one, and
    // both are refused.
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 16 ||
        height < 16 || width > 4096 || height > 4096)
        throw std::invalid_argument("--frame-size wants WIDTHxHEIGHT (16 to 4096 each), not \"" +
                                    text + "\"");
    return {width, height};
}

// The renderer and screen read the size from options_, not from the moved-from parameter, so
// options_ must stay declared before them.
ScreenCapture::ScreenCapture(AppWorld& world, std::string scenario, CaptureOptions options)
    : world_(&world),
      scenario_(FileWord(scenario)),
      options_(std::move(options)),
      screen_(world, options_.frame_size),
      renderer_(options_.frame_size.x, options_.frame_size.y) {
    if (!options_.frames_dir.empty())
        std::filesystem::create_directories(options_.frames_dir);
}

void ScreenCapture::AfterFrame(double now) {
    if (!options_.recording)
        return;
    if (now + 1e-9 < next_film_time_)
        return;
    const render::RgbaImage picture = renderer_.Render(world_->runtime.scenes(), screen_.Inputs());
    // A late call repeats its picture to keep the film's pace: with 0 due and now at 0.1, four
    // copies go in.
    while (next_film_time_ <= now + 1e-9) {
        options_.recording->Add(picture);
        next_film_time_ += kFilmFrameSeconds;
    }
}

std::filesystem::path ScreenCapture::Picture(const std::string& step, const std::string& label) {
    if (options_.frames_dir.empty())
        return {};
    // The leading number padded to three digits, so the pictures sort in step order.
    const std::size_t digits = step.find_first_not_of("0123456789");
    const std::string lead = step.substr(0, digits);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string name = scenario_;
    name += "-step";
    // The size test keeps the unsigned subtraction from wrapping on numbers of four or more
    // digits.
    name.append(lead.size() < 3 ? 3 - lead.size() : 0, '0');
    name += lead;
    // "4.2" splits into "4" and ".2", giving "step004.2".
    if (digits != std::string::npos && FileWord(step.substr(digits)) != "step") {
        name += '.';
        name += FileWord(step.substr(digits));
    }
    name += '-';
    name += FileWord(label);
    name += ".png";
    const std::filesystem::path file = options_.frames_dir / name;
    render::WritePng(renderer_.Render(world_->runtime.scenes(), screen_.Inputs()), file);
    return file;
}

}  // namespace app

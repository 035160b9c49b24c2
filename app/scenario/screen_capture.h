#pragma once
// ScreenCapture: pictures of a scenario as it runs — a PNG of the screen at every expectation
// and every {"snapshot": NAME} step, and, when asked, every frame of the run into a film at 30
// frames per second of virtual time. Drawn offscreen (render/) from the run's AppWorld with
// the scripted camera, video and target poses (app/scenario/scripted_screen.h).
//
// PNG names carry the scenario, the step number and what the step was:
//   "<scenario>-step007-expect-active.png", "<scenario>-step012-main-menu.png",
//   "<scenario>-step004.2-expect-log.png" (the second step inside step 4, a repeat)
// Not for: deciding what a run does (the runner calls it; it never touches the app).

#include <filesystem>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "app/app_world.h"
#include "app/scenario/scripted_screen.h"
#include "render/offscreen_renderer.h"
#include "render/video_encoder.h"

namespace app {

struct CaptureOptions {
    std::filesystem::path frames_dir{};                 // empty: no PNGs
    std::shared_ptr<render::VideoEncoder> recording{};  // null: no film
    glm::ivec2 frame_size{540, 960};
    bool Enabled() const { return !frames_dir.empty() || recording; }
};

// "540x960" -> (540, 960); throws std::invalid_argument for anything else (sizes 16..4096).
glm::ivec2 ParseFrameSize(const std::string& text);

class ScreenCapture {
  public:
    // Throws std::runtime_error when no offscreen GL context can be made.
    ScreenCapture(AppWorld& world, std::string scenario, CaptureOptions options);

    // After every frame of the run: adds the frames the film is due at `now` (virtual seconds).
    void AfterFrame(double now);
    // A picture of the screen as it is now, named after the step ("7", "4.2" inside a repeat);
    // returns the file written.
    std::filesystem::path Picture(const std::string& step, const std::string& label);

  private:
    AppWorld* world_;
    std::string scenario_;
    CaptureOptions options_;
    ScriptedScreen screen_;
    render::OffscreenRenderer renderer_;
    double next_film_time_ = 0.0;
};

}  // namespace app

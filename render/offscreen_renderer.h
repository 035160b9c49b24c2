#pragma once
// OffscreenRenderer: pictures of a running app without a window — a headless context, a
// picture of a fixed size and the scene drawing, in the order they must be made and torn down.
//
//   render::OffscreenRenderer screen(540, 960);
//   render::RgbaImage picture = screen.Render(runtime.scenes(), inputs);
//
// Throws std::runtime_error (from HeadlessGl) when no EGL context can be made.

#include "render/gl_resources.h"
#include "render/headless_gl.h"
#include "render/rgba_image.h"
#include "render/scene_inputs.h"
#include "render/scene_renderer.h"

namespace engine {
class SceneManager;
}

namespace render {

class OffscreenRenderer {
  public:
    OffscreenRenderer(int width, int height) : target_(width, height) {}

    // Draws the frame and reads it back.
    RgbaImage Render(const engine::SceneManager& scenes, const SceneInputs& inputs);
    // Draws the frame without reading it back (benchmarks; a recording reads it itself).
    void Draw(const engine::SceneManager& scenes, const SceneInputs& inputs);
    RgbaImage Read() const { return target_.Read(); }

    const FrameStats& LastFrame() const { return renderer_.LastFrame(); }
    int width() const { return target_.width(); }
    int height() const { return target_.height(); }

  private:
    HeadlessGl gl_;
    OffscreenTarget target_;
    SceneRenderer renderer_;
};

}  // namespace render

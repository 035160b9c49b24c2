/*
 * Binds the offscreen target, draws the scene at its size and waits for the GPU, so the pixels are
 * finished before they are read.
 */
#include "render/offscreen_renderer.h"

#include <GLES3/gl3.h>

namespace render {

void OffscreenRenderer::Draw(const engine::SceneManager& scenes, const SceneInputs& inputs) {
    target_.Bind();
    renderer_.Draw(scenes, {target_.width(), target_.height()}, inputs);
    glFinish();
}

RgbaImage OffscreenRenderer::Render(const engine::SceneManager& scenes, const SceneInputs& inputs) {
    Draw(scenes, inputs);
    return target_.Read();
}

}  // namespace render

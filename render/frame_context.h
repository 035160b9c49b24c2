#pragma once
// The state one frame's drawing passes share (inside render/ only): the painter, textures,
// inputs, screen size, camera matrices and the video frame of this frame.

#include <glm/glm.hpp>

#include "render/gl_painter.h"
#include "render/scene_inputs.h"
#include "render/scene_renderer.h"
#include "render/text_rasterizer.h"
#include "render/texture_cache.h"

namespace engine {
class GameObject;
class Scene;
namespace ui {
struct Rect;
}
}  // namespace engine

namespace render {

struct FrameContext {
    GlPainter& painter;
    TextureCache& textures;
    TextRasterizer& text;
    const SceneInputs& inputs;
    FrameStats& stats;
    glm::vec2 screen{0.0f};
    glm::mat4 projection{1.0f};  // camera frame to clip
    glm::mat4 view{1.0f};        // world to camera frame
    glm::mat4 camera_world{1.0f};
    VideoFrame video{};

    // The texture of the video frame when `object` shows it, else 0.
    unsigned VideoTextureFor(const engine::GameObject& object);
};

// False when an Animator on the object hid it.
bool AnimatorShows(const engine::GameObject& object);

// Layer 1: the camera picture filling the screen. Returns the transform from the picture's
// pixels to the screen's pixels (scale, offset) for the projection.
struct PictureFit {
    float scale = 1.0f;
    glm::vec2 offset{0.0f};
};
PictureFit DrawBackground(FrameContext& frame, const CameraPicture& picture);

// Layer 2: meshes and world-space canvases of one scene.
void DrawContent(FrameContext& frame, const engine::Scene& scene);

// Layer 3: one screen-space canvas, or the interface subtree of a world-space one (`to_clip`
// maps the canvas's own frame to clip space; `bend` is the CurvedCanvas angle, 0 for none).
void DrawCanvasTree(FrameContext& frame, const engine::GameObject& canvas,
                    const engine::ui::Rect& rect, const glm::mat4& to_clip, float bend_degrees,
                    bool depth_test, float pixels_per_unit);

}  // namespace render

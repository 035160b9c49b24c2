#pragma once
// SceneRenderer: draws what a reader's screen shows of the loaded scenes into the framebuffer
// that is bound (an OffscreenTarget, or a window's), in three layers:
//   1. background: the camera picture, filling the screen (cropped, never stretched);
//   2. content: every active object with a mesh and an enabled Renderer, by its material
//      ("ChromaKey" keys out "_CKCol" within "_Range" / "_HueRange"; "Unlit/Texture" shows
//      its texture; anything else is a model lit from above in its "_Color"), and world-space
//      canvases (the video panel, bent by a CurvedCanvas); tracked targets' subtrees sit at
//      the tracker's pose, lost ones are not drawn; the projection follows the camera's
//      intrinsics (or the main Camera's field of view on the screen's long side);
//   3. interface: screen-space canvases in sorting order, each in hierarchy order: images
//      (colour, sprite, fill, rounded corners, a Button's normal or disabled tint), texts,
//      input fields (text, password mask or greyed placeholder), CanvasGroup alpha. An Animator
//      that hid its object (engine/animator.h) hides it here too.
// The video's frame shows on the object that VideoFrame names, wherever it is.
//
// Needs a current GLES 3 context for its whole life. Not for: touches, layout decisions.

#include <cstdint>

#include <glm/glm.hpp>

#include "render/gl_painter.h"
#include "render/scene_inputs.h"
#include "render/text_rasterizer.h"
#include "render/texture_cache.h"

namespace engine {
class SceneManager;
}

namespace render {

struct FrameStats {
    int picture_uploads = 0;  // camera, video and sprite pictures uploaded
    int text_uploads = 0;     // labels drawn again because they changed
    int draw_calls = 0;
    int textures_alive = 0;
    int objects_drawn = 0;  // meshes and interface elements that drew something
};

class SceneRenderer {
  public:
    SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws one frame of `size` pixels (width, height) into the bound framebuffer.
    void Draw(const engine::SceneManager& scenes, glm::ivec2 size, const SceneInputs& inputs);
    // The same, unless the frame would be the one drawn last (same size, the same draws, no
    // picture or text uploaded again): then nothing is drawn and it returns false, and a window
    // keeps showing what it shows.
    bool DrawIfChanged(const engine::SceneManager& scenes, glm::ivec2 size,
                       const SceneInputs& inputs);
    const FrameStats& LastFrame() const { return stats_; }

  private:
    enum class Submit { Always, IfChanged };
    bool DrawFrame(const engine::SceneManager& scenes, glm::ivec2 size, const SceneInputs& inputs,
                   Submit submit);

    GlPainter painter_;
    TextRasterizer text_;
    TextureCache textures_;
    FrameStats stats_;
    std::uint64_t drawn_fingerprint_ = 0;  // of the last frame submitted
    bool drawn_any_ = false;
};

}  // namespace render

/*
 * Builds a frame in layers: the camera picture, the loaded scenes' content, then the screen
 * canvases by sorting order. The background goes first because its fit on the screen also shifts
 * the intrinsics that project the content, which keeps content aligned with the picture. One
 * FrameContext carries the painter, textures, text and inputs through these steps. The draws are
 * only gathered until the end, where they are submitted, or dropped if they would repeat the last
 * submitted frame.
 */
#include "render/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "render/frame_context.h"

namespace render {
namespace {

constexpr float kNear = 0.05f;
constexpr float kFar = 2000.0f;
constexpr glm::vec4 kNoCamera{0.08f, 0.08f, 0.1f, 1.0f};

// The camera looks along +z with y up, so w takes +z; the intrinsics count pixels with y down,
// hence the opposite signs for cx and cy. Depth kNear maps to -1 and kFar to 1. A centred cx, 540
// on a 1080 wide screen, gives no shift.
glm::mat4 ProjectionFrom(CameraIntrinsics k, glm::vec2 screen) {
    glm::mat4 p(0.0f);
    p[0][0] = 2.0f * k.fx / screen.x;
    p[2][0] = (2.0f * k.cx - screen.x) / screen.x;
    p[1][1] = 2.0f * k.fy / screen.y;
    p[2][1] = (screen.y - 2.0f * k.cy) / screen.y;
    p[2][2] = (kFar + kNear) / (kFar - kNear);
    p[3][2] = -2.0f * kFar * kNear / (kFar - kNear);
    p[2][3] = 1.0f;
    return p;
}

// The camera's intrinsics on the screen: the picture's own, moved by how the picture was fitted,
// or a pinhole with the main camera's field of view across the screen's long side.
CameraIntrinsics ScreenIntrinsics(const CameraPicture& picture, PictureFit fit, glm::vec2 screen,
                                  float field_of_view) {
    // A 640x480 picture on a 1080x1920 screen has scale 4 and offset (-740, 0), so a cx of 320
    // becomes 540, the middle of the screen.
    if (picture.intrinsics && picture.image) {
        const CameraIntrinsics k = *picture.intrinsics;
        return {k.fx * fit.scale, k.fy * fit.scale, k.cx * fit.scale + fit.offset.x,
                k.cy * fit.scale + fit.offset.y};
    }
    // Half the long side over the tangent of half the angle: 1920 pixels at 60 degrees give about
    // 1663.
    const float focal =
        std::max(screen.x, screen.y) * 0.5f / std::tan(glm::radians(field_of_view) * 0.5f);
    return {focal, focal, screen.x * 0.5f, screen.y * 0.5f};
}

struct ScreenCanvas {
    const engine::GameObject* object;
    const engine::ui::Canvas* canvas;
};

// Visits parents before children and skips inactive subtrees. A screen canvas ends the descent
// even when disabled, so canvases nested inside it are not collected as entries of their own.
void CollectScreenCanvases(const engine::GameObject& object, std::vector<ScreenCanvas>& out) {
    if (!object.activeInHierarchy())
        return;
    if (const auto* canvas = object.GetComponent<engine::ui::Canvas>()) {
        if (canvas->renderMode == engine::ui::RenderMode::ScreenSpace) {
            if (canvas->enabled)
                out.push_back({&object, canvas});
            return;
        }
    }
    for (const engine::Transform* child : object.transform().children())
        CollectScreenCanvases(child->gameObject(), out);
}

}  // namespace

bool AnimatorShows(const engine::GameObject& object) {
    const auto* animator = object.GetComponent<engine::Animator>();
    return !animator || animator->ShowsObject();
}

// Objects are matched by name alone, and 0 means this object shows no video. The serial decides
// whether the picture is uploaded again.
unsigned FrameContext::VideoTextureFor(const engine::GameObject& object) {
    if (!video.image || video.image->Empty() || video.target_object.empty() ||
        object.name() != video.target_object)
        return 0;
    return textures.Picture("video:" + video.target_object, *video.image, video.serial);
}

void SceneRenderer::Draw(const engine::SceneManager& scenes, glm::ivec2 size,
                         const SceneInputs& inputs) {
    DrawFrame(scenes, size, inputs, Submit::Always);
}

bool SceneRenderer::DrawIfChanged(const engine::SceneManager& scenes, glm::ivec2 size,
                                  const SceneInputs& inputs) {
    return DrawFrame(scenes, size, inputs, Submit::IfChanged);
}

bool SceneRenderer::DrawFrame(const engine::SceneManager& scenes, glm::ivec2 size,
                              const SceneInputs& inputs, Submit submit) {
    stats_ = {};
    FrameContext frame{painter_, textures_, text_, inputs, stats_};
    frame.screen = glm::vec2(size);
    if (inputs.video)
        frame.video = inputs.video();

    painter_.BeginFrame(kNoCamera);
    const CameraPicture picture = inputs.camera ? inputs.camera() : CameraPicture{};
    const PictureFit fit = DrawBackground(frame, picture);

    // Without a main camera the scenes' content is skipped, but the canvases below are still
    // drawn.
    if (const engine::Camera* camera = engine::Camera::Main(scenes)) {
        const engine::Transform& at = camera->gameObject().transform();
        frame.camera_world =
            glm::translate(glm::mat4(1.0f), at.position()) * glm::mat4_cast(at.rotation());
        frame.view = glm::inverse(frame.camera_world);
        frame.projection = ProjectionFrom(
            ScreenIntrinsics(picture, fit, frame.screen, camera->fieldOfView), frame.screen);
        for (const engine::Scene* scene : scenes.LoadedScenes())
            DrawContent(frame, *scene);
    }

    std::vector<ScreenCanvas> canvases;
    for (const engine::Scene* scene : scenes.LoadedScenes()) {
        for (const engine::GameObject* root : scene->RootObjects())
            CollectScreenCanvases(*root, canvases);
    }
    // Stable, so canvases with equal sortingOrder stay in scene and hierarchy order.
    std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) {
        return a.canvas->sortingOrder < b.canvas->sortingOrder;
    });
    for (const ScreenCanvas& entry : canvases) {
        const engine::ui::Rect rect = entry.canvas->ScreenRect(frame.screen);
        const glm::mat4 to_clip =
            glm::ortho(0.0f, rect.size.x, 0.0f, rect.size.y, -1000.0f, 1000.0f);
        DrawCanvasTree(frame, *entry.object, rect, to_clip, 0.0f, false,
                       entry.canvas->ScaleFactor(frame.screen));
    }

    stats_.picture_uploads = textures_.UploadsThisFrame();
    stats_.text_uploads = textures_.TextUploadsThisFrame();
    stats_.draw_calls = painter_.DrawCalls();
    // The size is mixed in because triangles given in clip space can be equal on different
    // screens. With the width in the upper half, 1080x1920 and 1920x1080 differ.
    const std::uint64_t fingerprint = painter_.Fingerprint() ^
                                      (static_cast<std::uint64_t>(size.x) << 32) ^
                                      static_cast<std::uint64_t>(size.y);
    // An upload can change a texture's content while its id stays the same, which the fingerprint
    // would not show, so any upload forces a draw. Before the first submit there is nothing to
    // match.
    const bool same = drawn_any_ && fingerprint == drawn_fingerprint_ &&
                      stats_.picture_uploads == 0 && stats_.text_uploads == 0;
    const bool draw = submit == Submit::Always || !same;
    if (draw) {
        painter_.Submit();
        drawn_fingerprint_ = fingerprint;
        drawn_any_ = true;
    } else {
        painter_.Discard();
    }
    textures_.EndFrame();
    stats_.textures_alive = static_cast<int>(textures_.Alive());
    return draw;
}

PictureFit DrawBackground(FrameContext& frame, const CameraPicture& picture) {
    PictureFit fit;
    if (!picture.image || picture.image->Empty())
        return fit;
    const glm::vec2 size(picture.image->width, picture.image->height);
    // The larger ratio covers the whole screen and the excess is cut off evenly: 640x480 on
    // 1080x1920 takes max(1.69, 4) = 4, so the 2560 pixels of width run from -740 to 1820.
    fit.scale = std::max(frame.screen.x / size.x, frame.screen.y / size.y);
    fit.offset = (frame.screen - size * fit.scale) * 0.5f;
    // The picture's corners in screen pixels (y down), then to clip space.
    const glm::vec2 low = fit.offset;
    const glm::vec2 high = fit.offset + size * fit.scale;
    const auto clip = [&](glm::vec2 p) {
        return glm::vec3(p.x / frame.screen.x * 2.0f - 1.0f, 1.0f - p.y / frame.screen.y * 2.0f,
                         0.0f);
    };
    Vertex a{clip(low), {0, 0}};
    Vertex b{clip({high.x, low.y}), {1, 0}};
    Vertex c{clip(high), {1, 1}};
    Vertex d{clip({low.x, high.y}), {0, 1}};
    DrawStyle style;
    style.texture_use = TextureUse::Picture;
    style.texture = frame.textures.Picture("camera", *picture.image, picture.serial);
    style.opaque_picture = true;
    frame.painter.Draw({a, b, c, a, c, d}, style);
    return fit;
}

}  // namespace render

#include "app/scenario/scripted_screen.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "render/pictures.h"
#include "tracking/ar_target_behaviour.h"

namespace app {
namespace {

constexpr int kPatternWidth = 480;
constexpr int kPatternHeight = 270;
constexpr double kVideoFramesPerSecond = 30.0;
// The scripted page: one unit wide (the unit the scene lays a page's content out in), A4.
constexpr float kPageWidth = 1.0f;
constexpr float kPageHeight = 1.4142f;
constexpr float kCameraFieldOfView = 60.0f;
// The desk's number as a camera picture: never one a camera frame gets (they count from 1).
constexpr std::uint64_t kDeskSerial = ~std::uint64_t{0};

}  // namespace

ScriptedScreen::ScriptedScreen(AppWorld& world, glm::ivec2 screen)
    : world_(&world),
      desk_(render::DeskPicture(screen.x, screen.y, PageOnScreen(screen))),
      camera_view_(world.camera_picture, world.vision.get(), nullptr),
      seen_(camera_view_.Inputs()) {}

bool ScriptedScreen::FromCamera() const {
    return world_->vision && !world_->camera_picture->picture.Empty();
}

render::PageCorners ScriptedScreen::PageOnScreen(glm::ivec2 screen) {
    // The AR camera's pinhole, as the drawing makes it without camera intrinsics: its field of
    // view (the engine's default, which the scanner keeps) across the screen's long side.
    const glm::vec2 size(screen);
    const float focal =
        std::max(size.x, size.y) * 0.5f / std::tan(glm::radians(kCameraFieldOfView) * 0.5f);
    const auto project = [&](float x, float up) {
        const glm::vec4 p = PagePose() * glm::vec4(x, 0.0f, up, 1.0f);
        return glm::vec2(size.x * 0.5f + focal * p.x / p.z, size.y * 0.5f - focal * p.y / p.z);
    };
    const float half_width = kPageWidth * 0.5f;
    const float half_height = kPageHeight * 0.5f;
    return {project(-half_width, half_height), project(half_width, half_height),
            project(half_width, -half_height), project(-half_width, -half_height)};
}

glm::mat4 ScriptedScreen::PagePose() {
    // The page's normal (+y) points back at the camera, its top (+z) up the screen, its top
    // edge tilted away a little as a page on a desk is.
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 2.1f));
    pose = glm::rotate(pose, glm::radians(20.0f), glm::vec3(1, 0, 0));
    const glm::mat4 lay_flat(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, -1, 0), glm::vec4(0, 1, 0, 0),
                             glm::vec4(0, 0, 0, 1));
    return pose * lay_flat;
}

glm::mat4 ScriptedScreen::CylinderPose() {
    return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.5f, 3.2f));
}

render::SceneInputs ScriptedScreen::Inputs() {
    render::SceneInputs inputs;
    inputs.camera = [this] {
        return FromCamera() ? seen_.camera() : render::CameraPicture{&desk_, kDeskSerial};
    };
    inputs.video = [this] { return CurrentVideo(); };
    inputs.anchors = [this](const engine::GameObject& object) {
        return FromCamera() ? seen_.anchors(object) : AnchorOf(object);
    };
    inputs.sprites = [this](std::string_view name) { return sprites_.Find(name); };
    return inputs;
}

render::VideoFrame ScriptedScreen::CurrentVideo() {
    if (world_->real_video)
        return decoded_.Current(*world_->real_video, world_->real_video->RenderTarget());
    const platform::SimVideoPlayer& player = world_->device.video;
    render::VideoFrame frame;
    frame.target_object = player.RenderTarget();
    if (player.Url().empty() || (!player.IsPlaying() && player.Position() <= 0.0))
        return frame;  // nothing decoded yet: the surface stays dark
    const auto frame_number =
        static_cast<std::uint64_t>(std::floor(player.Position() * kVideoFramesPerSecond));
    if (frame_number != pattern_frame_ || player.Url() != pattern_url_ || pattern_.Empty()) {
        pattern_ = render::VideoTestPattern(kPatternWidth, kPatternHeight, frame_number);
        pattern_frame_ = frame_number;
        pattern_url_ = player.Url();
        ++pattern_serial_;  // a new picture, never the number of an older one
    }
    frame.image = &pattern_;
    frame.serial = pattern_serial_;
    return frame;
}

render::AnchorPose ScriptedScreen::AnchorOf(const engine::GameObject& object) const {
    const auto* target = object.GetComponent<ArTargetBehaviour>();
    if (!target)
        return {};
    if (!platform::IsFound(target->CurrentStatus()))
        return {render::AnchorState::Lost, glm::mat4(1.0f)};
    return {render::AnchorState::Posed, target->IsCylinderTarget() ? CylinderPose() : PagePose()};
}

}  // namespace app

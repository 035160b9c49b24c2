#include "app/live_screen.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "tracking/ar_target_behaviour.h"

namespace app {

LiveScreen::LiveScreen(std::shared_ptr<CameraTee::Latest> camera,
                       const platform::ArTracker* tracker, VideoSource video,
                       double vertical_fov_degrees)
    : camera_(std::move(camera)),
      tracker_(tracker),
      video_(std::move(video)),
      vertical_fov_(vertical_fov_degrees) {}

// The page's printed width, from its pose and where its top-right corner shows: the corner
// (w/2, h/2, 0) of the page, moved by the pose, projects through the camera onto the reported
// pixel, which gives two linear equations in w and h.
float LiveScreen::PrintedWidth(const platform::TargetPose& pose,
                               const glm::mat4& camera_from_page) const {
    if (!camera_ || camera_->picture.Empty())
        return 1.0f;
    const platform::CameraIntrinsics k = Lens();
    const glm::vec3 x_axis(camera_from_page[0]);
    const glm::vec3 y_axis(camera_from_page[1]);
    const glm::vec3 t(camera_from_page[3]);
    const auto u = static_cast<float>(pose.corners[1][0] - k.cx);
    const auto v = static_cast<float>(pose.corners[1][1] - k.cy);
    const auto fx = static_cast<float>(k.fx);
    const auto fy = static_cast<float>(k.fy);
    // (u Z - fx X) = 0 and (v Z - fy Y) = 0 with X, Y, Z = t + x_axis w/2 + y_axis h/2.
    const float a11 = 0.5f * (u * x_axis.z - fx * x_axis.x);
    const float a12 = 0.5f * (u * y_axis.z - fx * y_axis.x);
    const float b1 = fx * t.x - u * t.z;
    const float a21 = 0.5f * (v * x_axis.z - fy * x_axis.y);
    const float a22 = 0.5f * (v * y_axis.z - fy * y_axis.y);
    const float b2 = fy * t.y - v * t.z;
    const float determinant = a11 * a22 - a12 * a21;
    if (std::abs(determinant) < 1e-6f)
        return 1.0f;
    const float width = (b1 * a22 - a12 * b2) / determinant;
    return width > 0.0f && std::isfinite(width) ? width : 1.0f;
}

render::SceneInputs LiveScreen::Inputs() {
    render::SceneInputs inputs;
    inputs.camera = [this] { return Camera(); };
    inputs.video = [this] { return Video(); };
    inputs.anchors = [this](const engine::GameObject& object) { return AnchorOf(object); };
    inputs.sprites = [this](std::string_view name) { return sprites_.Find(name); };
    return inputs;
}

platform::CameraIntrinsics LiveScreen::Lens() const {
    const render::RgbaImage& picture = camera_->picture;
    if (camera_->calibration)
        return camera_->calibration->ScaledTo(picture.width, picture.height);
    return platform::CameraIntrinsics::FromVerticalFov(picture.width, picture.height,
                                                       vertical_fov_);
}

// The tracker solves poses with the same pinhole (its calibration rescaled to the frame, or a
// vertical field of view over it), so the background and the content on the page agree.
render::CameraPicture LiveScreen::Camera() const {
    if (!camera_ || camera_->picture.Empty())
        return {};
    const render::RgbaImage& picture = camera_->picture;
    const platform::CameraIntrinsics k = Lens();
    return {&picture, camera_->serial,
            render::CameraIntrinsics{static_cast<float>(k.fx), static_cast<float>(k.fy),
                                     static_cast<float>(k.cx), static_cast<float>(k.cy)}};
}

render::VideoFrame LiveScreen::Video() {
    if (!video_)
        return {};
    return video_();
}

// The tracker's pose is camera-from-page in OpenCV's camera frame (y down) with the page in
// its x-y plane (z out of the print); the scene's anchors have the page in their x-z plane
// (y out of the print, z up the page) and a camera with y up.
render::AnchorPose LiveScreen::AnchorOf(const engine::GameObject& object) const {
    const auto* target = object.GetComponent<ArTargetBehaviour>();
    if (!target)
        return {};
    if (!tracker_)
        return {render::AnchorState::Lost, glm::mat4(1.0f)};
    const std::string name = target->TrackableName();
    for (const platform::TargetPose& pose : tracker_->Poses()) {
        if (pose.name != name || !platform::IsFound(pose.status))
            continue;
        glm::mat4 camera_from_page(1.0f);
        float* cells = glm::value_ptr(camera_from_page);
        for (std::size_t i = 0; i < 16; ++i)
            cells[i] = static_cast<float>(pose.pose[i]);
        const glm::mat4 y_up = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f));
        const glm::mat4 page_from_anchor(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0),
                                         glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 0, 1));
        // The scene lays a page's content out on a page one unit wide: scaled by the printed
        // width the tracker knows, or (a label) the one its pose and corner imply.
        const float width =
            pose.width > 0 ? static_cast<float>(pose.width) : PrintedWidth(pose, camera_from_page);
        return {render::AnchorState::Posed, y_up * camera_from_page * page_from_anchor *
                                                glm::scale(glm::mat4(1.0f), glm::vec3(width))};
    }
    return {render::AnchorState::Lost, glm::mat4(1.0f)};
}

}  // namespace app

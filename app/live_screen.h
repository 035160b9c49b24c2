#pragma once
// LiveScreen: what the drawing takes from the app watching a camera (at a desk or in a phone's
// browser) — the camera's latest picture (kept by a CameraTee between the feed and the
// tracker), where the tracker sees each page in it, the player's current video frame, and the
// sprites. The window
// draws through it, and so do the pictures and films of a run with a camera step, so both show
// what the reader saw: the frame of that moment behind, the content at the tracker's pose.

#include <functional>
#include <memory>

#include "app/camera_tee.h"
#include "engine/game_object.h"
#include "platform/ar_tracker.h"
#include "render/scene_inputs.h"
#include "render/sprite_library.h"

namespace app {

// The tracker's field of view over a frame's height when no calibration names the lens.
inline constexpr double kCameraVerticalFov = 60.0;

class LiveScreen {
  public:
    // The player's current frame on its render target (render/player_frames.h).
    using VideoSource = std::function<render::VideoFrame()>;
    // Each may be null: no camera (dark background), no tracker poses, no video.
    LiveScreen(std::shared_ptr<CameraTee::Latest> camera, const platform::ArTracker* tracker,
               VideoSource video, double vertical_fov_degrees = kCameraVerticalFov);

    render::SceneInputs Inputs();

  private:
    render::CameraPicture Camera() const;
    // The pinhole the tracker solves poses with, for the latest picture's size.
    platform::CameraIntrinsics Lens() const;
    render::VideoFrame Video();
    render::AnchorPose AnchorOf(const engine::GameObject& object) const;
    float PrintedWidth(const platform::TargetPose& pose, const glm::mat4& camera_from_page) const;

    std::shared_ptr<CameraTee::Latest> camera_;
    const platform::ArTracker* tracker_;
    VideoSource video_;
    double vertical_fov_;
    render::SpriteLibrary sprites_;
};

}  // namespace app

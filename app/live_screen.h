#pragma once
// LiveScreen: what the drawing takes from the app watching a camera — the camera's latest
// picture (kept by a CameraTee between the feed and the tracker), where the vision tracker
// sees each page in it, the real player's current video frame, and the sprites. The window
// draws through it, and so do the pictures and films of a run with a camera step, so both show
// what the reader saw: the frame of that moment behind, the content at the tracker's pose.

#include <memory>

#include "app/camera_tee.h"
#include "platform/host/host_video_player.h"
#include "platform/host/vision_ar_tracker.h"
#include "render/player_frames.h"
#include "render/scene_inputs.h"
#include "render/sprite_library.h"

namespace app {

// The tracker's field of view over a frame's height when no calibration names the lens.
inline constexpr double kCameraVerticalFov = 60.0;

class LiveScreen {
  public:
    // Each may be null: no camera (dark background), no tracker poses, no video.
    LiveScreen(std::shared_ptr<CameraTee::Latest> camera, platform::VisionArTracker* tracker,
               platform::HostVideoPlayer* video, double vertical_fov_degrees = kCameraVerticalFov);

    render::SceneInputs Inputs();

  private:
    render::CameraPicture Camera() const;
    // The pinhole the tracker solves poses with, for the latest picture's size.
    platform::CameraIntrinsics Lens() const;
    render::VideoFrame Video();
    render::AnchorPose AnchorOf(const engine::GameObject& object) const;
    float PrintedWidth(const platform::TargetPose& pose, const glm::mat4& camera_from_page) const;

    std::shared_ptr<CameraTee::Latest> camera_;
    platform::VisionArTracker* tracker_;
    platform::HostVideoPlayer* video_;
    double vertical_fov_;
    render::PlayerFrames video_frames_;
    render::SpriteLibrary sprites_;
};

}  // namespace app

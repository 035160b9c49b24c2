#pragma once
// LiveScreen: what the drawing takes from the app running on a live camera (at a desk or in a
// phone's browser) — the camera's latest picture (kept by a CameraTee between the feed and the
// tracker), where the tracker sees each page, the player's current video frame, and the
// sprites.
//
// CameraTee passes every frame on to whoever reads the feed (the tracker) and keeps a copy of
// the latest one for the background. Both run on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/game_object.h"
#include "platform/ar_tracker.h"
#include "platform/camera_feed.h"
#include "render/rgba_image.h"
#include "render/scene_inputs.h"
#include "render/sprite_library.h"

namespace app {

class CameraTee final : public platform::CameraFeed {
  public:
    explicit CameraTee(std::unique_ptr<platform::CameraFeed> inner) : inner_(std::move(inner)) {}

    bool Open(std::string& error) override { return inner_->Open(error); }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    std::optional<platform::CameraFrame> Read() override;
    double DeclaredFps() const override { return inner_->DeclaredFps(); }
    bool Rewind() override { return inner_->Rewind(); }
    std::string Describe() const override { return inner_->Describe(); }

    // The latest frame as a picture (empty before the first), and its number for uploads.
    struct Latest {
        render::RgbaImage picture;
        std::uint64_t serial = 0;
    };
    std::shared_ptr<Latest> Shared() const { return latest_; }

  private:
    std::unique_ptr<platform::CameraFeed> inner_;
    std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();
};

class LiveScreen {
  public:
    // The player's current frame on its render target (render/player_frames.h).
    using VideoSource = std::function<render::VideoFrame()>;
    // Each may be null: no camera (dark background), no tracker poses, no video.
    LiveScreen(std::shared_ptr<CameraTee::Latest> camera, const platform::ArTracker* tracker,
               VideoSource video, double vertical_fov_degrees);

    render::SceneInputs Inputs();

  private:
    render::CameraPicture Camera() const;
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

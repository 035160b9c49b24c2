#pragma once
// ScriptedScreen: what the drawing takes from a running app on the simulated phone.
// - While a camera feed runs on the vision tracker (a run's `camera` step), the camera's frame
//   of that moment and each page where the tracker sees it, through the window's LiveScreen.
// - Else the desk picture as the camera's view (its page printed where the scripted page's pose
//   puts it, so content on the page sits on the page), and every found target at a fixed pose
//   in front of the camera (a page one unit wide lying a little tilted in the middle of the
//   view, a cylinder standing upright).
// - Always the video frame (the decoded picture when the run plays videos with FFmpeg, else the
//   scripted player's test pattern, moving with playback) and the sprites.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "app/app_world.h"
#include "app/live_screen.h"
#include "render/pictures.h"
#include "render/player_frames.h"
#include "render/rgba_image.h"
#include "render/scene_inputs.h"
#include "render/sprite_library.h"

namespace app {

class ScriptedScreen {
  public:
    // `world` must outlive this; `screen` sizes the desk picture.
    ScriptedScreen(AppWorld& world, glm::ivec2 screen);

    render::SceneInputs Inputs();

    // Where scripted targets sit, in the camera's frame.
    static glm::mat4 PagePose();
    static glm::mat4 CylinderPose();
    // The scripted page's corners on a screen of `screen` pixels (top-left first, clockwise).
    static render::PageCorners PageOnScreen(glm::ivec2 screen);

  private:
    // A camera feed's frame is there to draw.
    bool FromCamera() const;
    render::VideoFrame CurrentVideo();
    render::AnchorPose AnchorOf(const engine::GameObject& object) const;

    AppWorld* world_;
    render::RgbaImage desk_;
    render::RgbaImage pattern_;
    std::uint64_t pattern_serial_ = 0;
    std::uint64_t pattern_frame_ = 0;
    std::string pattern_url_;
    render::PlayerFrames decoded_;
    render::SpriteLibrary sprites_;
    LiveScreen camera_view_;
    render::SceneInputs seen_;  // camera_view_'s camera and anchors
};

}  // namespace app

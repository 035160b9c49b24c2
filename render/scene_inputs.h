#pragma once
// What the drawing takes from outside the scene, each behind one small function so that the
// scripted device, the camera feed, the video decoder and the tracker can each feed it:
// - camera:  the camera's current picture (the screen's background) and, when known, its
//            intrinsics; a picture is uploaded again only when its serial changes, so a
//            source gives every new picture a number it never gave before.
// - video:   the video player's current frame and the scene object that shows it.
// - anchors: for a scene object, whether it is a tracked target and where the tracker sees it
//            (its pose in the camera's frame), so content on a page sits on the page.
// - sprites: the picture behind an Image's sprite name (loaded pictures, icons), or nullptr.
// Every function may be empty: no background (black), no video, no anchors, no sprites.
// The pointers returned must stay valid until the frame is drawn.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "render/rgba_image.h"

namespace engine {
class GameObject;
}

namespace render {

// Pinhole intrinsics of a camera picture, in its pixels (x right, y down).
struct CameraIntrinsics {
    float fx = 0;
    float fy = 0;
    float cx = 0;
    float cy = 0;
};

struct CameraPicture {
    const RgbaImage* image = nullptr;
    std::uint64_t serial = 0;
    std::optional<CameraIntrinsics> intrinsics{};
};

struct VideoFrame {
    std::string target_object{};  // name of the object whose material shows the video
    const RgbaImage* image = nullptr;
    std::uint64_t serial = 0;
};

enum class AnchorState { NotAnAnchor, Lost, Posed };
struct AnchorPose {
    AnchorState state = AnchorState::NotAnAnchor;
    // Camera frame from the anchor's frame (camera looks along +z, +y up), when Posed.
    glm::mat4 camera_from_anchor{1.0f};
};

struct SceneInputs {
    std::function<CameraPicture()> camera;
    std::function<VideoFrame()> video;
    std::function<AnchorPose(const engine::GameObject&)> anchors;
    std::function<const RgbaImage*(std::string_view)> sprites;
};

}  // namespace render

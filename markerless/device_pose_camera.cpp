/*
 * Copies the tracked device pose to this transform; a frame without a pose keeps the previous one.
 */
#include "markerless/device_pose_camera.h"

#include "platform/ar_ground_plane.h"

void DevicePoseCamera::Update() {
    if (const auto pose = Service<platform::ArGroundPlane>().DevicePose()) {
        transform().SetPosition(pose->position);
        transform().SetRotation(pose->rotation);
    }
}

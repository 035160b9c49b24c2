/*
 * Requests the permission only when missing, and returns without waiting for the answer.
 */
#include "core/camera_permission.h"

#include "platform/device.h"

void CameraPermission::Start() {
    auto& device = Service<platform::Device>();
    if (!device.HasPermission(platform::kCameraPermission))
        device.RequestPermission(platform::kCameraPermission);
}

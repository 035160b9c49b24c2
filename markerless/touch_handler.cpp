/*
 * Answers touch queries and derives the object's pose from two fingers. With fewer than two
 * touches, Update keeps re-reading the object's scale and angles; the first two-finger frame then
 * fixes a starting distance and angle, and later frames compute from those rather than from the
 * previous frame, so errors don't add up. The single-finger queries use separate static state,
 * which they update as they are called.
 */
#include "markerless/touch_handler.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime.h"
#include "engine/static_resets.h"
#include "markerless/plane_manager.h"

int TouchHandler::lastTouchCount = 0;

namespace {
const engine::StaticReset kResetTouchCount([] { TouchHandler::lastTouchCount = 0; });
}  // namespace

bool TouchHandler::IsSingleFingerDown(const engine::Input& input) {
    const int count = input.TouchCount();
    // A count of one leaves the stored value alone: counts 0, 2, 1 answer false, and a zero must
    // be seen before one finger counts again. This relies on a query running in those frames.
    if (count == 0 || count >= 2)
        lastTouchCount = count;
    return count == 1 && input.GetTouch(0).fingerId == 0 && lastTouchCount == 0;
}

bool TouchHandler::IsSingleFingerDragging(const engine::Input& input) {
    return IsSingleFingerDown(input) && input.GetTouch(0).phase == engine::TouchPhase::Moved;
}

bool TouchHandler::IsSingleFingerStationary(const engine::Input& input) {
    return IsSingleFingerDown(input) && input.GetTouch(0).phase == engine::TouchPhase::Stationary;
}

bool TouchHandler::DoubleTap(const engine::Input& input) {
    return input.TouchCount() > 0 && input.GetTouch(0).tapCount == 2;
}

void TouchHandler::Start() {
    CacheAugmentation();
}

void TouchHandler::Update() {
    if (PlaneManager::isLocked)
        return;
    const engine::Input& input = runtime().input();
    const int count = input.TouchCount();
    if (count == 2)
        TurnAndScale(input);
    else if (count < 2) {
        // Three or more touches skip this branch, so a gesture that returns to two fingers
        // continues from its old baseline.
        CacheAugmentation();
        isFirstFrameWithTwoTouches = true;
    }
    if (count == 6)
        enablePinchScaling = true;
    else if (count == 5)
        enablePinchScaling = false;
}

void TouchHandler::CacheAugmentation() {
    const engine::Transform& object = m_AugmentationObject->transform();
    cachedAugmentationScale = object.localScale().x;
    cachedAugmentationRotation = object.localEulerAngles();
}

void TouchHandler::TurnAndScale(const engine::Input& input) {
    const glm::vec2 first = input.GetTouch(0).position;
    const glm::vec2 second = input.GetTouch(1).position;
    const float distance = glm::length(first - second);
    const float angle = glm::degrees(std::atan2(first.y - second.y, first.x - second.x));
    if (isFirstFrameWithTwoTouches) {
        cachedTouchDistance = distance;
        cachedTouchAngle = angle;
        isFirstFrameWithTwoTouches = false;
    }
    // Crossing 180 degrees makes this jump by 360, which the factor 3 below turns into whole
    // turns: 179 to -179 gives -1074, the same heading as 6.
    const float turned = angle - cachedTouchAngle;
    // Fingers 200 apart, then 300, give 1.5, so a cached scale of 0.5 becomes 0.75. A zero
    // starting distance keeps the cached scale instead of dividing by zero.
    const float ratio = cachedTouchDistance > 0.0f ? distance / cachedTouchDistance : 1.0f;
    const float scale = std::clamp(cachedAugmentationScale * ratio, kMinScale, kMaxScale);
    engine::Transform& object = m_AugmentationObject->transform();
    if (enableRotation)
        object.SetLocalEulerAngles(cachedAugmentationRotation -
                                   glm::vec3(0.0f, 3.0f * turned, 0.0f));
    if (enableRotation && enablePinchScaling)
        object.SetLocalScale(glm::vec3(scale));
}

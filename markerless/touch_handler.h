#pragma once
// TouchHandler: two-finger turning and pinch scaling of the placement content, and the touch
// queries the placement components share (one finger down, dragging, resting; double tap).
// Lives on the placement content; `m_AugmentationObject` is the object it turns and scales.
// Does nothing while the placement is locked (PlaneManager::isLocked).
//
// Touches: its object's transform and the frame's touches (engine::Input). Not for: moving
// the content (ProductPlacement drags it).

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/ref.h"

class TouchHandler : public engine::Component {
  public:
    static constexpr float kMinScale = 0.1f;
    static constexpr float kMaxScale = 2.0f;

    engine::Ref<engine::GameObject> m_AugmentationObject;
    bool enableRotation = false;      // PlaneManager switches it
    bool enablePinchScaling = false;  // scene value; six touches at once switch it on, five off

    // The last touch count that was zero or two and more (a finger left over from a
    // two-finger gesture does not count as a fresh single finger).
    static int lastTouchCount;

    // One touch, finger 0, and it did not begin as part of a two-finger gesture.
    static bool IsSingleFingerDown(const engine::Input& input);
    static bool IsSingleFingerDragging(const engine::Input& input);
    static bool IsSingleFingerStationary(const engine::Input& input);
    static bool DoubleTap(const engine::Input& input);

    bool isFirstFrameWithTwoTouches = true;
    float cachedTouchAngle = 0.0f;
    float cachedTouchDistance = 0.0f;
    float cachedAugmentationScale = 1.0f;
    glm::vec3 cachedAugmentationRotation{0.0f};

  protected:
    void Start() override;
    void Update() override;

  private:
    void CacheAugmentation();
    void TurnAndScale(const engine::Input& input);
};

#pragma once
// UtilityHelper: two operations the placement components share — switching what makes an
// object visible and touchable, and turning content to face the reader's camera.
// Touches only the object it is given and reads the main camera. Colliders are the engine's
// and the ones models from bundles carry.

#include "engine/game_object.h"

class UtilityHelper {
  public:
    // Every renderer, collider and canvas of `obj` and its children, inactive ones included.
    static void EnableRendererColliderCanvas(engine::GameObject& obj, bool on);
    // Turns `obj` about the vertical axis to face the AR camera (the main camera); nothing
    // happens without one, or when the camera is straight above or below.
    static void RotateTowardCamera(engine::GameObject& obj);
};

/*
 * Advances the z angle each frame in proportion to elapsed time, so the speed doesn't depend on
 * frame rate.
 */
#include "menus/loading_animation.h"

#include <cmath>

#include "engine/runtime.h"

void LoadingAnimation::Start() {
    rectComponent = &transform();
}

void LoadingAnimation::Update() {
    if (!rectComponent)
        return;
    glm::vec3 angles = rectComponent->localEulerAngles();
    // Wraps below a full turn: 359 plus 3 becomes 2.
    angles.z = std::fmod(angles.z + rotateSpeed * runtime().time().DeltaTime(), 360.0f);
    rectComponent->SetLocalEulerAngles(angles);
}

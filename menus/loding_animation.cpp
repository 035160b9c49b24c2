/*
 * Spins its own object about z, scaling the step by frame time so the speed does not depend on
 * frame rate.
 */
#include "menus/loding_animation.h"

#include <cmath>

#include "engine/runtime.h"

void LodingAnimation::Start() {
    rectComponent = &transform();
}

void LodingAnimation::Update() {
    if (!rectComponent)
        return;
    glm::vec3 angles = rectComponent->localEulerAngles();
    // The remainder keeps the angle within one turn: 350 plus 20 becomes 10.
    angles.z = std::fmod(angles.z + rotateSpeed * runtime().time().DeltaTime(), 360.0f);
    rectComponent->SetLocalEulerAngles(angles);
}

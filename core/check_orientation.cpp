/*
 * Maps the physical orientation to a target angle each frame and hands the turning to the tween
 * service, so no state is kept here.
 */
#include "core/check_orientation.h"

#include <optional>

#include <glm/glm.hpp>

#include "engine/runtime.h"
#include "platform/device.h"

namespace {

constexpr float kTurnSeconds = 0.5f;

std::optional<glm::vec3> UprightAngles(platform::DeviceOrientation orientation) {
    switch (orientation) {
        case platform::DeviceOrientation::Portrait:
            return glm::vec3(0.0f, 0.0f, 0.0f);
        case platform::DeviceOrientation::LandscapeLeft:
            return glm::vec3(0.0f, 0.0f, -90.0f);
        case platform::DeviceOrientation::LandscapeRight:
            return glm::vec3(0.0f, 0.0f, 90.0f);
        // Returns no value rather than zero angles, because zero is the portrait target and would
        // swing the panels back.
        default:
            return std::nullopt;
    }
}

}  // namespace

void CheckOrientation::Update() {
    const auto target = UprightAngles(Service<platform::Device>().PhysicalOrientation());
    if (!target)
        return;
    // Pointers to the Ref members avoid copying them.
    for (const auto* turned : {&ARlogo, &panel_CTA, &panel_Optin}) {
        if (auto* object = turned->TryGet())
            runtime().tweens().RotateTo(object->transform(), *target, kTurnSeconds);
    }
}

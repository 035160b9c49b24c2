#include "video/script_play.h"

#include <optional>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/runtime.h"

namespace {

// Where the primary pointer (the first finger on the screen, or the main mouse button) went
// down this frame, if it did. A further finger joining a held one is no tap.
std::optional<glm::vec2> PointerDownAt(const engine::Input& input) {
    if (input.TouchCount() > 0 && input.GetTouch(0).phase == engine::TouchPhase::Began)
        return input.GetTouch(0).position;
    if (input.GetPointerDown(0))
        return input.pointerPosition();
    return std::nullopt;
}

}  // namespace

void ScriptPlay::Update() {
    auto& input = runtime().input();
    const auto tap = PointerDownAt(input);
    if (!tap)
        return;
    auto* camera = engine::Camera::Main(runtime().scenes());
    if (!camera)
        return;
    const glm::vec2 screen(static_cast<float>(input.screenWidth()),
                           static_cast<float>(input.screenHeight()));
    const engine::Ray ray = camera->ScreenPointToRay(*tap, screen);
    if (!engine::Physics::Raycast(runtime().scenes(), ray, kMaxDistance))
        return;
    if (auto* animator = GetComponent<engine::Animator>())
        animator->SetTrigger("start");
}

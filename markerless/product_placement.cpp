/*
 * Moves one piece of content between two states: loose, where it turns to the camera each frame,
 * and anchored, where a finger can drag it. SetProductAnchor is the only switch between them, and
 * IsPlaced follows it. Update reads the lock, the mode and the touches, and a drag goes through
 * CreepTowardFinger, which casts a ray from the screen and nudges the content.
 */
#include "markerless/product_placement.h"

#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "markerless/ground_plane_ui.h"
#include "markerless/plane_manager.h"
#include "markerless/touch_handler.h"
#include "markerless/utility_helper.h"
#include "platform/device.h"

engine::Ref<ProductPlacement> ProductPlacement::Instance;

namespace {

// Distance moved along x and z per dragging frame, in world units.
constexpr float kDragStep = 0.02f;

std::string VectorText(glm::vec3 v) {
    std::string text = "(";
    text.append(core::FormatFloat(v.x)).append(", ");
    text.append(core::FormatFloat(v.y)).append(", ");
    text.append(core::FormatFloat(v.z)).append(")");
    return text;
}

}  // namespace

void ProductPlacement::Awake() {
    Instance = *this;
}

void ProductPlacement::Start() {
    if (auto* ui = runtime().scenes().FindObjectOfType<GroundPlaneUI>())
        m_GroundPlaneUI = *ui;
    // The floor object is active only outside the editor.
    if (Floor)
        Floor->SetActive(!Service<platform::Device>().IsEditor());
    if (auto* camera = engine::Camera::Main(runtime().scenes()))
        mainCamera = *camera;
    m_PlacementAugmentationScale = ProductSize;
    // One size for all axes: 0.65 gives (0.65, 0.65, 0.65). Reset reuses this vector, so a later
    // change to ProductSize alone has no effect on it.
    ProductScaleVector = glm::vec3(m_PlacementAugmentationScale);
    transform().SetLocalScale(ProductScaleVector);
}

void ProductPlacement::SetProductAnchor(engine::GameObject* anchor) {
    if (anchor) {
        IsPlaced = true;
        // Keeping the world pose preserves the content's apparent size under the anchor; its
        // position is then overridden by the anchor's origin. The turn comes last because it
        // depends on that position.
        transform().SetParent(&anchor->transform(), engine::KeepWorldPose::Yes);
        transform().SetLocalPosition(glm::vec3(0.0f));
        UtilityHelper::RotateTowardCamera(gameObject());
        return;
    }
    IsPlaced = false;
    transform().SetParent(nullptr, engine::KeepWorldPose::Yes);
}

void ProductPlacement::Reset() {
    transform().SetPosition(glm::vec3(0.0f));
    transform().SetLocalEulerAngles(glm::vec3(0.0f));
    transform().SetLocalScale(ProductScaleVector);
}

void ProductPlacement::Update() {
    if (PlaneManager::isLocked)
        return;
    const bool placing = PlaneManager::planeMode == PlaneMode::PLACEMENT;
    if (placing && !IsPlaced)
        UtilityHelper::RotateTowardCamera(gameObject());
    const bool over_control = static_cast<GroundPlaneUI&>(*m_GroundPlaneUI).IsCanvasButtonPressed();
    // Both indicators go off unless the product is placed, placement mode is on and no control is
    // pressed. Returning here also keeps a press on a button from dragging the product.
    if (!(placing && IsPlaced && !over_control)) {
        m_TranslationIndicator->SetActive(false);
        m_RotationIndicator->SetActive(false);
        return;
    }
    const engine::Input& input = runtime().input();
    const bool dragging = TouchHandler::IsSingleFingerDragging(input);
    // A resting finger shows the translation indicator too, but only a moving one shifts the
    // content.
    ShowIndicators(dragging || TouchHandler::IsSingleFingerStationary(input));
    // In the editor a held pointer button stands in for a finger.
    const bool mouse_drag = Service<platform::Device>().IsEditor() && input.GetPointer(0);
    if (dragging)
        CreepTowardFinger(input.GetTouch(0).position);
    else if (mouse_drag)
        CreepTowardFinger(input.pointerPosition());
}

void ProductPlacement::ShowIndicators(bool translating) {
    m_RotationIndicator->SetActive(runtime().input().TouchCount() == 2);
    m_TranslationIndicator->SetActive(translating);
}

void ProductPlacement::CreepTowardFinger(glm::vec2 pointer) {
    const engine::Input& input = runtime().input();
    cameraToPlaneRay =
        mainCamera->ScreenPointToRay(pointer, glm::vec2(static_cast<float>(input.screenWidth()),
                                                        static_cast<float>(input.screenHeight())));
    cameraToPlaneHit = engine::Physics::Raycast(runtime().scenes(), cameraToPlaneRay, 1.0e6f);
    // When the ray meets no collider, neither the content nor prePos changes.
    if (!cameraToPlaneHit)
        return;
    const glm::vec3 hit = cameraToPlaneHit->point;
    // In x and z only the direction of the hit's movement counts, not its length: going from x 1.4
    // to 1.5 moves the content by 0.02, not 0.1.
    const glm::vec3 step{hit.x > prePos.x ? kDragStep : -kDragStep, hit.y,
                         hit.z > prePos.z ? kDragStep : -kDragStep};
    engine::Log("Offset\t" + VectorText(step));
    engine::Log("cameraToPlaneHit\t" + VectorText(hit));
    transform().SetPosition(transform().position() + step);
    prePos = hit;
}

/*
 * Drives the placement screen by polling: LateUpdate reads PlaneManager's static mode and
 * floor-hit flag every frame and picks the instruction text and reticle from them. Start switches
 * the controls off and looks up the collaborators in the scene, so it has to run before the other
 * methods use those references. InitializeUI and Reset then decide which controls respond, while
 * the tracker's event fills the status line independently of the mode. IsCanvasButtonPressed works
 * by rectangle tests over the canvas's children rather than through the event system.
 */
#include "markerless/ground_plane_ui.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "markerless/plane_manager.h"
#include "markerless/product_placement.h"
#include "markerless/touch_handler.h"
#include "platform/device.h"

namespace {

// Both point and rectangle must be in the same pixel space. Edges count as inside: a 100 × 40
// rectangle centred on (200, 50) accepts x from 150 to 250 and y from 30 to 70.
bool Contains(const engine::ui::RectTransform& rect, glm::vec2 point) {
    if (rect.sizeDelta.x <= 0.0f || rect.sizeDelta.y <= 0.0f)
        return false;  // laid out by its group, not given a hit area of its own
    const glm::vec2 half = rect.sizeDelta * 0.5f;
    const glm::vec2 low = rect.anchoredPosition - half;
    const glm::vec2 high = rect.anchoredPosition + half;
    return point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y;
}

// Climbs from the object itself to the root of its hierarchy, so a graphic or label nested at
// whatever depth under a toggle counts as that toggle.
bool IsToggleOrInsideOne(const engine::GameObject& object) {
    for (const engine::Transform* at = &object.transform(); at; at = at->parent()) {
        if (at->gameObject().GetComponent<engine::ui::Toggle>())
            return true;
    }
    return false;
}

}  // namespace

void GroundPlaneUI::Start() {
    m_PlacementToggle->interactable = false;
    m_GroundToggle->interactable = false;
    m_MidAirToggle->interactable = false;
    m_ResetButton->interactable = false;
    m_Title->SetText("Product Placement");
    m_TrackerStatus->SetText("");
    // The status image is the one on the text's parent object; without a parent or an image there
    // the reference stays as it was.
    if (auto* parent = m_TrackerStatus->transform().parent())
        if (auto* image = parent->gameObject().GetComponent<engine::ui::Image>())
            m_TrackerStatusImage = *image;
    auto& scenes = runtime().scenes();
    if (auto* placement = scenes.FindObjectOfType<ProductPlacement>())
        m_ProductPlacement = *placement;
    if (auto* touches = scenes.FindObjectOfType<TouchHandler>())
        m_TouchHandler = *touches;
    // With no canvas in the scene this reference is not set here, and IsCanvasButtonPressed
    // answers false for an empty one.
    if (auto* canvas = scenes.FindObjectOfType<engine::ui::Canvas>())
        m_GraphicRaycaster = *canvas;
    if (auto* events = scenes.FindObjectOfType<engine::ui::EventSystem>())
        m_EventSystem = *events;
    // The subscription object is kept in a member and so lives as long as this component; the
    // handler reaches the component through a Ref instead of a raw pointer.
    pose_listener_ = Service<platform::ArGroundPlane>().PoseStatusChanged().Add(
        "GroundPlaneUI.OnDevicePoseStatusChanged",
        [self = engine::Ref<GroundPlaneUI>(*this)](platform::PoseStatus status,
                                                   platform::PoseStatusDetail detail) {
            self->OnDevicePoseStatusChanged(status, detail);
        });
}

bool GroundPlaneUI::InitializeUI() {
    m_PlacementToggle->interactable = true;
    m_GroundToggle->interactable = true;
    // Outside the editor, mid-air and reset keep the state they had, which after Start or Reset is
    // disabled.
    if (Service<platform::Device>().IsEditor()) {
        m_MidAirToggle->interactable = true;
        m_ResetButton->interactable = true;
    }
    m_PlacementToggle->SetIsOn(true);
    return true;
}

// Placement and ground toggles keep their usability, so the user can go on choosing between them
// after a reset.
void GroundPlaneUI::Reset() {
    m_MidAirToggle->interactable = false;
    m_ResetButton->interactable = false;
    m_PlacementToggle->SetIsOn(true);
}

// LateUpdate refreshes the instructions but not the title, so code that changes planeMode has to
// call this as well.
void GroundPlaneUI::UpdateTitle() {
    switch (PlaneManager::planeMode) {
        case PlaneMode::GROUND:
            m_Title->SetText("Ground Plane");
            break;
        case PlaneMode::MIDAIR:
            m_Title->SetText("Mid-Air");
            break;
        case PlaneMode::PLACEMENT:
            m_Title->SetText("Product Placement");
            break;
    }
}

void GroundPlaneUI::LateUpdate() {
    const PlaneMode mode = PlaneManager::planeMode;
    // A floor hit is tested before the mode: it hides the reticle in each mode, and the early
    // return keeps the no-hit texts below from overwriting the ones chosen here.
    if (PlaneManager::GroundPlaneHitReceived) {
        m_ScreenReticle->alpha = 0.0f;
        if (mode == PlaneMode::GROUND) {
            m_Instructions->gameObject().SetActive(true);
            m_Instructions->SetText("Tap to place Astronaut");
        } else if (mode == PlaneMode::PLACEMENT) {
            m_Instructions->gameObject().SetActive(true);
            m_Instructions->SetText(m_ProductPlacement->IsPlaced ? PlacedInstructions()
                                                                 : "Tap to place Chair");
        } else {
            // In mid-air mode a floor hit only makes the label visible; its text remains the one
            // written last.
            m_Instructions->gameObject().SetActive(true);
        }
        return;
    }
    // Mid-air placement does not wait for the floor, so it gets its tap prompt here and no
    // reticle, while the other modes ask the user to aim at the ground.
    m_ScreenReticle->alpha = mode == PlaneMode::MIDAIR ? 0.0f : 1.0f;
    m_Instructions->SetText(mode == PlaneMode::MIDAIR ? "Tap to place Drone"
                                                      : "Point device towards ground");
}

std::string GroundPlaneUI::PlacedInstructions() const {
    std::string text = "• Touch and drag to move Chair\n• Two fingers to rotate";
    // The pinch hint extends the rotation bullet, which is why the line break comes only with the
    // next append.
    if (m_TouchHandler->enablePinchScaling)
        text += " or pinch to scale";
    text += "\n• Double-tap to reset Anchor location";
    return text;
}

// The first touch takes precedence; the pointer position serves only while no finger is down.
glm::vec2 GroundPlaneUI::PointerPosition() const {
    const engine::Input& input = runtime().input();
    return input.TouchCount() > 0 ? input.GetTouch(0).position : input.pointerPosition();
}

bool GroundPlaneUI::IsCanvasButtonPressed() const {
    const auto* canvas = m_GraphicRaycaster.TryGet();
    if (!canvas)
        return false;
    const glm::vec2 pointer = PointerPosition();
    for (auto* rect : canvas->gameObject().GetComponentsInChildren<engine::ui::RectTransform>()) {
        // A miss or a plain graphic does not end the search: a full-screen panel under the finger
        // is passed over and a button further on in the list is still found. The interactable flag
        // is not consulted, so a disabled button counts as pressed too.
        if (!Contains(*rect, pointer))
            continue;
        const engine::GameObject& hit = rect->gameObject();
        if (hit.GetComponent<engine::ui::Button>() || IsToggleOrInsideOne(hit))
            return true;
    }
    return false;
}

void GroundPlaneUI::OnDevicePoseStatusChanged(platform::PoseStatus status,
                                              platform::PoseStatusDetail detail) {
    engine::Log("GroundPlaneUI.OnDevicePoseStatusChanged(" + std::string(ToString(status)) + ", " +
                std::string(ToString(detail)) + ")");
    // Only the detail selects the text; the status itself goes to the log. Details without a
    // message clear the line, so an earlier warning does not linger.
    switch (detail) {
        case platform::PoseStatusDetail::Initializing:
            m_TrackerStatus->SetText("Tracker Initializing");
            break;
        case platform::PoseStatusDetail::ExcessiveMotion:
            m_TrackerStatus->SetText("Excessive Motion");
            break;
        case platform::PoseStatusDetail::InsufficientFeatures:
            m_TrackerStatus->SetText("Insufficient Features");
            break;
        default:
            m_TrackerStatus->SetText("");
            break;
    }
}

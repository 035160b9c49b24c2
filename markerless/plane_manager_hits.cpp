// PlaneManager: automatic and interactive floor hits, mid-air poses.
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "markerless/ground_plane_ui.h"
#include "markerless/plane_manager.h"
#include "markerless/product_placement.h"
#include "markerless/touch_handler.h"
#include "markerless/utility_helper.h"

platform::Signal<>& PlaneManager::Placed() {
    // Being local to the function, the signal is built on first use, so a subscriber can reach it
    // whatever order the components wake in.
    static platform::Signal<> placed{"MarkerlessHandler.OnMarkerPlaced"};
    return placed;
}

// Stamps the frame for Update's hit check and, until the product is placed, lets the placement
// content follow the floor point.
void PlaneManager::HandleAutomaticHitTest(const platform::HitResult& result) {
    AutomaticHitTestFrameCount = runtime().time().FrameCount();
    if (!uiHasBeenInitialized)
        uiHasBeenInitialized = m_GroundPlaneUI->InitializeUI();
    if (planeMode == PlaneMode::PLACEMENT && !m_ProductPlacement->IsPlaced) {
        ShowSurfaceIndicator(false);
        // Detached first, so the content moves by itself and no anchor's transform affects it.
        m_ProductPlacement->SetProductAnchor(nullptr);
        m_PlacementAugmentation->transform().SetPosition(result.pose.position);
    }
}

// Stores a copy of the hit, so nothing points into the tracker's report when Update handles it
// later.
void PlaneManager::HandleInteractiveHitTest(const platform::HitResult* result) {
    if (result)
        pending_taps_.emplace_back(*result);
    else
        pending_taps_.emplace_back(std::nullopt);
}

// Acts on one queued tap. Locked taps are dropped first and silently, then taps without a floor,
// then taps that pressed a canvas button.
void PlaneManager::HandleTap(const platform::HitResult* result) {
    if (isLocked)
        return;
    if (!result) {
        engine::LogError("Invalid hit test result!");
        return;
    }
    if (m_GroundPlaneUI->IsCanvasButtonPressed())
        return;
    engine::Log("HandleInteractiveHitTest() called.");
    switch (planeMode) {
        case PlaneMode::GROUND:
            PositionAnchorAt(*m_PlaneAnchor, *result);
            UtilityHelper::EnableRendererColliderCanvas(*m_PlaneAugmentation, true);
            // The anchor has already moved, so local zero puts the content on the hit point.
            m_PlaneAugmentation->transform().SetLocalPosition(glm::vec3(0.0f));
            UtilityHelper::RotateTowardCamera(*m_PlaneAugmentation);
            AstronautIsPlaced = true;
            break;
        case PlaneMode::MIDAIR:
            // Mid-air content is placed from PlaceObjectInMidAir, not from floor hits.
            break;
        case PlaneMode::PLACEMENT: {
            // Read once before SetProductAnchor can change it, so both checks below see the same
            // state. The first tap anchors, shows and attaches the content and enables rotation; a
            // later single tap moves nothing; a later double tap moves only the anchor, carrying
            // the content along.
            const bool was_placed = m_ProductPlacement->IsPlaced;
            if (!was_placed || TouchHandler::DoubleTap(runtime().input())) {
                PositionAnchorAt(*m_PlacementAnchor, *result);
                UtilityHelper::EnableRendererColliderCanvas(*m_PlacementAugmentation, true);
            }
            if (!was_placed) {
                m_ProductPlacement->SetProductAnchor(&*m_PlacementAnchor);
                m_TouchHandler->enableRotation = true;
            }
            // This is PlaneManager's own flag, separate from the product's. It limits the signal
            // to one per reset, so a double tap that moves the content does not raise it again.
            if (!IsPlaced) {
                Placed().Raise();
                IsPlaced = true;
            }
            break;
        }
    }
}

void PlaneManager::PlaceObjectInMidAir(const platform::Pose& pose) {
    if (planeMode != PlaneMode::MIDAIR)
        return;
    engine::Log("PlaceObjectInMidAir() called.");
    GroundPlane().AnchorAtPose(m_MidAirAnchor->name(), pose);
    MoveAnchorObject(*m_MidAirAnchor);
    UtilityHelper::EnableRendererColliderCanvas(*m_MidAirAugmentation, true);
    m_MidAirAugmentation->transform().SetLocalPosition(glm::vec3(0.0f));
    UtilityHelper::RotateTowardCamera(*m_MidAirAugmentation);
}

void PlaneManager::PositionAnchorAt(engine::GameObject& anchor, const platform::HitResult& hit) {
    // The anchor keeps its name, so the tracker moves it rather than making a second one.
    GroundPlane().AnchorAtHit(anchor.name(), hit);
    MoveAnchorObject(anchor);
}

void PlaneManager::MoveAnchorObject(engine::GameObject& anchor) {
    // If the tracker has no pose for this name, the object stays where it was.
    if (const auto pose = GroundPlane().AnchorPose(anchor.name())) {
        anchor.transform().SetPosition(pose->position);
        anchor.transform().SetRotation(pose->rotation);
    }
}

platform::ArGroundPlane& PlaneManager::GroundPlane() const {
    return Service<platform::ArGroundPlane>();
}

// Switches only renderers and canvases, leaving the objects active and other components running.
// Without a SurfaceIndicator child it does nothing.
void PlaneManager::ShowSurfaceIndicator(bool shown) {
    auto* indicator = m_PlaneFinder->transform().Find("SurfaceIndicator");
    if (!indicator)
        return;
    for (auto* component : indicator->gameObject().GetComponentsInChildren<engine::Component>(
             engine::IncludeInactive::Yes)) {
        if (dynamic_cast<engine::Renderer*>(component) ||
            dynamic_cast<engine::ui::Canvas*>(component))
            component->enabled = shown;
    }
}

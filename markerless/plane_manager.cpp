/*
 * Runs the session side of floor placement: tracker start-up, mode switches, the per-frame update
 * and the reset. Start subscribes to the ground-plane signals, whose handlers record hits and
 * queue taps, and Update then works through the queue and decides whether the surface indicator
 * shows. Content is moved through anchor objects, the parents of the augmentations, whose names
 * also identify the tracker's anchors. The static flags are shared with other components, so
 * ResetStatics and ResetScene must keep them in step with the placement.
 */
#include "markerless/plane_manager.h"

#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/static_resets.h"
#include "engine/ui/canvas.h"
#include "markerless/ground_plane_ui.h"
#include "markerless/product_placement.h"
#include "markerless/touch_handler.h"
#include "markerless/utility_helper.h"
#include "platform/device.h"

engine::Ref<PlaneManager> PlaneManager::Instance;
PlaneMode PlaneManager::planeMode = PlaneMode::PLACEMENT;
bool PlaneManager::isLocked = false;
bool PlaneManager::GroundPlaneHitReceived = false;
bool PlaneManager::AstronautIsPlaced = false;
bool PlaneManager::AnchorExists = false;

namespace {
const engine::StaticReset kResetPlaneManager(&PlaneManager::ResetStatics);
}  // namespace

// Instance is left out because Awake assigns it anew.
void PlaneManager::ResetStatics() {
    planeMode = PlaneMode::PLACEMENT;
    isLocked = false;
    GroundPlaneHitReceived = false;
    AstronautIsPlaced = false;
    AnchorExists = false;
}

void PlaneManager::Awake() {
    Instance = *this;
}

void PlaneManager::Start() {
    RegisterCallbacks();
    GroundPlane().SetHitTestMode(platform::HitTestMode::Automatic);
    auto& scenes = runtime().scenes();
    if (auto* placement = scenes.FindObjectOfType<ProductPlacement>())
        m_ProductPlacement = *placement;
    if (auto* touches = scenes.FindObjectOfType<TouchHandler>())
        m_TouchHandler = *touches;
    if (auto* ui = scenes.FindObjectOfType<GroundPlaneUI>())
        m_GroundPlaneUI = *ui;
    // Each augmentation must have a parent in the scene. That parent is the anchor object, and
    // content at local zero therefore sits exactly on its anchor.
    m_PlaneAnchor = m_PlaneAugmentation->transform().parent()->gameObject();
    m_MidAirAnchor = m_MidAirAugmentation->transform().parent()->gameObject();
    m_PlacementAnchor = m_PlacementAugmentation->transform().parent()->gameObject();
    // All three contents begin invisible and are shown by a placement. They are hidden through
    // their components, not by deactivating the objects.
    UtilityHelper::EnableRendererColliderCanvas(*m_PlaneAugmentation, false);
    UtilityHelper::EnableRendererColliderCanvas(*m_MidAirAugmentation, false);
    UtilityHelper::EnableRendererColliderCanvas(*m_PlacementAugmentation, false);
}

// The callbacks hold a Ref to this component instead of a raw pointer, and the subscriptions are
// stored in listeners_ so that they last as long as it does.
void PlaneManager::RegisterCallbacks() {
    auto& ground = GroundPlane();
    const engine::Ref<PlaneManager> self(*this);
    listeners_.push_back(
        ground.Started().Add("PlaneManager.OnARStarted", [self] { self->OnARStarted(); }));
    listeners_.push_back(ground.Paused().Add("PlaneManager.OnARPaused",
                                             [self](bool paused) { self->OnARPaused(paused); }));
    listeners_.push_back(ground.DevicePoseStarted().Add("PlaneManager.OnTrackerStarted",
                                                        [self] { self->OnTrackerStarted(); }));
    listeners_.push_back(ground.PoseStatusChanged().Add(
        "PlaneManager.OnDevicePoseStatusChanged",
        [self](platform::PoseStatus status, platform::PoseStatusDetail info) {
            self->OnDevicePoseStatusChanged(status, info);
        }));
    listeners_.push_back(ground.AutomaticHit().Add(
        "PlaneManager.HandleAutomaticHitTest",
        [self](const platform::HitResult& hit) { self->HandleAutomaticHitTest(hit); }));
    // The hit comes as a pointer because a tap may find no floor; the automatic hit is a reference
    // and always has a pose.
    listeners_.push_back(ground.InteractiveHit().Add(
        "PlaneManager.HandleInteractiveHitTest",
        [self](const platform::HitResult* hit) { self->HandleInteractiveHitTest(hit); }));
    listeners_.push_back(ground.MidAirPose().Add(
        "PlaneManager.PlaceObjectInMidAir",
        [self](const platform::Pose& pose) { self->PlaceObjectInMidAir(pose); }));
}

void PlaneManager::OnDestroy() {
    engine::Log("PlaneManager.OnDestroy");
}

// Brings up the device pose first and the plane tracker second, and only if the pose is really
// active after the attempt. When a tracker is absent nothing is started; a missing plane tracker
// also raises the alert, while a missing pose tracker is only logged.
void PlaneManager::OnARStarted() {
    engine::Log("PlaneManager.OnARStarted");
    auto& ground = GroundPlane();
    if (ground.HasDevicePoseTracker() && ground.HasPlaneTracker()) {
        if (!ground.IsDevicePoseActive())
            ground.StartDevicePose();
        if (ground.IsDevicePoseActive() && !ground.IsPlaneTrackerActive())
            ground.StartPlaneTracker();
        return;
    }
    if (!ground.HasDevicePoseTracker())
        engine::Log("PlaneManager: the device has no device pose tracker");
    if (!ground.HasPlaneTracker()) {
        engine::Log("PlaneManager: the device has no plane tracker");
        ShowMsg("Sorry", "Your device does not support markerless AR.");
    }
}

void PlaneManager::ShowMsg(std::string title, std::string msg) {
    txtTitle->SetText(std::move(title));
    txtDiscription->SetText(std::move(msg));
    panel_Alert->SetActive(true);
    CoverBG->SetActive(true);
}

// Makes sure the device pose is running. The plane tracker's state is only reported here, not
// changed.
void PlaneManager::OnTrackerStarted() {
    engine::Log("PlaneManager.OnTrackerStarted");
    auto& ground = GroundPlane();
    if (ground.HasDevicePoseTracker() && !ground.IsDevicePoseActive())
        ground.StartDevicePose();
    engine::Log(std::string("DevicePoseTracker.IsActive: ") +
                (ground.IsDevicePoseActive() ? "true" : "false") +
                ", PlaneTracker.IsActive: " + (ground.IsPlaneTrackerActive() ? "true" : "false"));
}

void PlaneManager::OnARPaused(bool paused) {
    engine::Log(std::string("PlaneManager.OnARPaused(") + (paused ? "True" : "False") + ")");
    // Only the pause resets the placement. Resuming changes nothing, so the reader comes back to
    // an unplaced scene.
    if (paused)
        ResetScene();
}

void PlaneManager::OnDevicePoseStatusChanged(platform::PoseStatus status,
                                             platform::PoseStatusDetail info) {
    engine::Log("OnDevicePoseStatusChanged(" + std::string(ToString(status)) + ", " +
                std::string(ToString(info)) + ")");
}

void PlaneManager::Update() {
    // The exchange empties the queue before the first tap is handled, so a tap queued during the
    // loop waits for the next Update and cannot invalidate the iteration. An empty entry is a tap
    // that found no floor and is passed on as nullptr.
    for (const auto& tap : std::exchange(pending_taps_, {}))
        HandleTap(tap ? &*tap : nullptr);
    // Once true, the flag is not queried again here; DeleteAnchors recomputes it. The editor skips
    // the query.
    if (!Service<platform::Device>().IsEditor() && !AnchorExists)
        AnchorExists = GroundPlane().AnyAnchorActive();
    // True only in the frame in which an automatic hit was stamped. A hit stamped in frame 120
    // counts during 120 and no longer in 121 unless a new one arrives. The initial -1 stands for
    // no hit yet.
    GroundPlaneHitReceived = AutomaticHitTestFrameCount == runtime().time().FrameCount();
    if (m_ProductPlacement->IsPlaced) {
        ShowSurfaceIndicator(false);
        return;
    }
    const bool no_finger = runtime().input().TouchCount() == 0;
    // Ground mode needs just a hit, placement mode also needs the screen untouched, and mid-air
    // mode never shows the indicator.
    ShowSurfaceIndicator(
        GroundPlaneHitReceived &&
        (planeMode == PlaneMode::GROUND || (planeMode == PlaneMode::PLACEMENT && no_finger)));
}

// The plane finder and the mid-air positioner exclude each other, so one is switched off whenever
// the other is switched on. planeMode already holds the new mode when the title is updated.
void PlaneManager::SwitchMode(PlaneMode mode, bool plane_finder, bool rotation) {
    planeMode = mode;
    m_GroundPlaneUI->UpdateTitle();
    auto& ground = GroundPlane();
    if (plane_finder) {
        ground.EnablePlaneFinder();
        ground.DisableMidAirPositioner();
    } else {
        ground.DisablePlaneFinder();
        ground.EnableMidAirPositioner();
    }
    m_TouchHandler->enableRotation = rotation;
}

void PlaneManager::SetGroundMode(bool on) {
    // A call with false is ignored: a mode ends only when another one is chosen. The same holds
    // for the two setters below.
    if (on)
        SwitchMode(PlaneMode::GROUND, true, false);
}

void PlaneManager::SetMidAirMode(bool on) {
    if (on)
        SwitchMode(PlaneMode::MIDAIR, false, false);
}

void PlaneManager::SetPlacementMode(bool on) {
    // Rotation is allowed only if the placement content is active in the hierarchy.
    if (on)
        SwitchMode(PlaneMode::PLACEMENT, true, m_PlacementAugmentation->activeInHierarchy());
}

// Returns all content to its unplaced, hidden state. It relies on the references and anchor
// objects that Start fills in. The mode and the lock flag are not changed, so a caller that wants
// an unlocked scene clears isLocked itself.
void PlaneManager::ResetScene() {
    // Arms the Placed() signal again, so the next successful placement tap raises it.
    IsPlaced = false;
    engine::Log("ResetScene() called.");
    for (auto* content : {&*m_PlaneAugmentation, &*m_MidAirAugmentation}) {
        content->transform().SetPosition(glm::vec3(0.0f));
        content->transform().SetLocalEulerAngles(glm::vec3(0.0f));
        UtilityHelper::EnableRendererColliderCanvas(*content, false);
    }
    m_ProductPlacement->Reset();
    UtilityHelper::EnableRendererColliderCanvas(*m_PlacementAugmentation, false);
    DeleteAnchors();
    // Detaching keeps the content's place in the world, so the origin given by Reset above
    // survives this step.
    m_ProductPlacement->SetProductAnchor(nullptr);
    AstronautIsPlaced = false;
    m_GroundPlaneUI->Reset();
    m_TouchHandler->enableRotation = false;
}

void PlaneManager::DeleteAnchors() {
    auto& ground = GroundPlane();
    for (auto* anchor : {&*m_PlaneAnchor, &*m_MidAirAnchor, &*m_PlacementAnchor})
        ground.RemoveAnchor(anchor->name());
    // Asks the tracker instead of assuming false, because anchors under other names may remain.
    AnchorExists = ground.AnyAnchorActive();
}

// The plane tracker is stopped around the pose reset and started afterwards, in keeping with
// OnARStarted, which runs it only on top of an active device pose.
void PlaneManager::ResetTrackers() {
    engine::Log("PlaneManager.ResetTrackers");
    auto& ground = GroundPlane();
    ground.StopPlaneTracker();
    ground.ResetDevicePose();
    ground.StartPlaneTracker();
}

#pragma once
// PlaneManager: the markerless scene's placement controller. It starts the device pose and
// plane trackers when the AR session starts, turns the floor hits into a preview that follows
// the centre of the screen and, on a tap, into content anchored on the floor; it switches the
// three placement modes, resets the placement, and tells the reader when the device cannot
// place on a floor ("Sorry" / "Your device does not support markerless AR.").
//
// The first placement after each reset raises Placed() once (MarkerlessHandler listens).
// While isLocked is true taps place nothing and no gesture moves the content.
//
// Touches: the ground-plane tracker (platform::ArGroundPlane), its contents and their anchor
// objects, ProductPlacement, TouchHandler, GroundPlaneUI, the alert panel and its cover. Files:
// plane_manager.cpp (session, trackers, modes, reset), plane_manager_hits.cpp (automatic and
// interactive hits, mid-air poses, the surface indicator); the first calls into the second.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/subscription.h"
#include "engine/ui/text.h"
#include "markerless/ground_plane_ui.h"
#include "platform/ar_ground_plane.h"
#include "platform/signal.h"

enum class PlaneMode { GROUND = 0, MIDAIR = 1, PLACEMENT = 2 };

class PlaneManager : public engine::Component {
  public:
    static engine::Ref<PlaneManager> Instance;
    static PlaneMode planeMode;
    static bool isLocked;
    static bool GroundPlaneHitReceived;
    static bool AstronautIsPlaced;
    static bool AnchorExists;
    // Back to the values a fresh scene starts with (tests, between cases).
    static void ResetStatics();
    // Raised at the first placement after each reset.
    static platform::Signal<>& Placed();

    engine::Ref<engine::ui::Text> txtTitle;
    engine::Ref<engine::ui::Text> txtDiscription;
    engine::Ref<engine::GameObject> panel_Alert;
    engine::Ref<engine::GameObject> CoverBG;
    engine::Ref<engine::GameObject> m_PlaneFinder;  // carries the surface indicator
    engine::Ref<engine::GameObject> m_MidAirPositioner;
    engine::Ref<engine::GameObject> m_PlaneAugmentation;
    engine::Ref<engine::GameObject> m_MidAirAugmentation;
    engine::Ref<engine::GameObject> m_PlacementAugmentation;  // MarkerlessHandler's spawnPos

    engine::Ref<TouchHandler> m_TouchHandler;
    engine::Ref<ProductPlacement> m_ProductPlacement;
    engine::Ref<GroundPlaneUI> m_GroundPlaneUI;
    engine::Ref<engine::GameObject> m_PlaneAnchor;
    engine::Ref<engine::GameObject> m_MidAirAnchor;
    engine::Ref<engine::GameObject> m_PlacementAnchor;

    std::int64_t AutomaticHitTestFrameCount = -1;
    bool uiHasBeenInitialized = false;
    bool IsPlaced = false;

    void HandleAutomaticHitTest(const platform::HitResult& result);
    // A tap's hit, or nullptr when the tap found no floor.
    void HandleInteractiveHitTest(const platform::HitResult* result);
    void PlaceObjectInMidAir(const platform::Pose& pose);
    void SetGroundMode(bool on);
    void SetMidAirMode(bool on);
    void SetPlacementMode(bool on);
    void ResetScene();
    void ResetTrackers();
    void ShowMsg(std::string title, std::string msg);

    void OnARStarted();
    void OnARPaused(bool paused);
    void OnTrackerStarted();
    void OnDevicePoseStatusChanged(platform::PoseStatus status, platform::PoseStatusDetail info);

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    platform::ArGroundPlane& GroundPlane() const;
    void RegisterCallbacks();
    void ShowSurfaceIndicator(bool shown);
    void SwitchMode(PlaneMode mode, bool plane_finder, bool rotation);
    // Anchors `anchor` at the hit (or pose) and moves the anchor object there.
    void PositionAnchorAt(engine::GameObject& anchor, const platform::HitResult& hit);
    void MoveAnchorObject(engine::GameObject& anchor);
    void DeleteAnchors();
    void HandleTap(const platform::HitResult* result);

    // Taps arrive with the tracker's report; they are handled in Update, where the frame's
    // touches (a double tap, a finger on a control) are known.
    std::vector<std::optional<platform::HitResult>> pending_taps_;
    std::vector<engine::Subscription> listeners_;
};

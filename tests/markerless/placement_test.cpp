// Placing a picked model on the floor: marker info, first placement, lock, gestures, reset,
// the unsupported-device alert and the way back to the scanner.
#include <gtest/gtest.h>

#include "leads/call_in_opt_in_controller.h"

#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "markerless/product_placement.h"
#include "tests/markerless/ground_plane_world.h"

namespace markerless_test {
namespace {

// Walks a picked model through placement on a simulated floor: delivery, preview, first tap,
// gestures, lock, pause, reset and leaving the scene. The Placement fixture holds a
// GroundPlaneWorld, and its helpers feed floor poses and touches and then step frames, after which
// the tests read transforms, log lines and shown objects. PickAndDeliver must come before anything
// that looks at the model, and in the gesture tests a Tap follows it to place the content. The
// handlers and the lock are reached through statics, so the world resets the app statics when it
// is built and torn down.
const glm::vec3 kFloorPoint{0.0f, 0.0f, 1.4f};
// The two-finger gestures are centred here: their start points at x = 640 and 440 lie 100 to
// either side, so the fingers begin 200 apart.
constexpr glm::vec2 kFloorOnScreen{540.0f, 960.0f};

class Placement : public ::testing::Test {
  protected:
    // Picks the first item and delivers its model (a box) from the downloader.
    void PickAndDeliver() {
        world().Route(MarkerInfoUrl(), {.status = 200, .body = R"({"marker_type":"3d"})"});
        auto& handler = *MarkerlessHandler::Instance;
        // Called directly rather than through a cell's button. No bundle route is set; the model
        // is handed to OnDownload below in place of a finished download.
        handler.BtnOnSelect(
            {"Solar system", "Solar System-2", "https://img.example/solar.png", 0.5f});
        // Created in a scene of its own; OnDownload moves it under the content root, where the
        // tests find it by this cleaned name.
        auto& model =
            scene.world.runtime().scenes().CreateScene("Bundle").CreateGameObject("solarsystem2");
        model.AddComponent<engine::MeshFilter>();
        model.AddComponent<engine::Renderer>();
        handler.OnDownload(model);
        scene.world.Advance(0.1);
    }
    static std::string MarkerInfoUrl() {
        return Constant::BASE_URL + Constant::APP_URL +
               "/get-marker-info.php?marker_name=Solar System-2&ud_id=sim-device-0001"
               "&rebrand_id=0&t=0.25";
    }
    platform::SimWeb& world() { return scene.world.web(); }
    // A tap on the floor at `at` (a double tap with taps = 2).
    void Tap(glm::vec3 at, int taps = 1) {
        // The hit position comes from the floor pose, not from the finger, which stays at
        // kFloorOnScreen whatever point is passed. The floor is shown first so that there is a
        // surface when the touch begins.
        scene.ground().ShowFloor({at, {}});
        scene.Touch(0, kFloorOnScreen, engine::TouchPhase::Began, taps);
        scene.ground().TapFloor(platform::Pose{at, {}});
        scene.world.Frame();
        scene.Touch(0, kFloorOnScreen, engine::TouchPhase::Ended, taps);
        scene.world.Frame();
        scene.world.Frame();
    }
    void TwoFingers(glm::vec2 a, glm::vec2 b, engine::TouchPhase phase) {
        // Both touches are fed before the one frame, so no frame sees a single finger that could
        // pass for a drag.
        scene.Touch(0, a, phase);
        scene.Touch(1, b, phase);
        scene.world.Frame();
    }
    void LiftFingers(int count) {
        for (int finger = 0; finger < count; ++finger)
            scene.Touch(finger, {}, engine::TouchPhase::Ended);
        scene.world.Frame();
        scene.world.Frame();
    }
    // Visibility is the renderer's enabled flag, not whether the object is active. The model must
    // have been delivered, since the result of Find is used at once.
    bool ContentShown() {
        auto* renderer =
            scene.Content().Find("solarsystem2")->gameObject().GetComponent<engine::Renderer>();
        return renderer->enabled;
    }
    std::string Instructions() {
        return scene.world.Object("GroundPlaneUI.m_Instructions")
            .GetComponent<engine::ui::Text>()
            ->text();
    }

    GroundPlaneWorld scene;
};

TEST_F(Placement, ModelArrivesHiddenAndItsMarkerInfoIsAskedWithRebrandZero) {
    PickAndDeliver();
    auto& w = scene.world;
    const auto sent =
        w.web().RequestsTo(Constant::BASE_URL + Constant::APP_URL + "/get-marker-info");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url,
              "https://content.lumora-ar.example/AppAPIV6.17/get-marker-info.php"
              "?marker_name=Solar%20System-2&ud_id=sim-device-0001&rebrand_id=0&t=0.25");
    // The record keeps the name as the catalogue gave it, while the scene object bears the cleaned
    // one.
    EXPECT_EQ(AppManager::Instance->markerInfo->assets_name, "Solar System-2");
    EXPECT_TRUE(w.log.Contains("Downloaded"));
    EXPECT_TRUE(w.Shown("MarkerlessHandler.btnGallery"));
    EXPECT_FALSE(ContentShown());
    // The item's scale of 0.5 goes to the model itself; the content root above it has a scale of
    // its own, 0.65 in the gesture tests.
    EXPECT_FLOAT_EQ(scene.Content().Find("solarsystem2")->localScale().x, 0.5f);

    // Closing hands the model's record to the lead controller and brings the catalogue back.
    w.Call("MarkerlessHandler.closeBtn");
    EXPECT_EQ(CallInOptInController::Instance->markerInfo, AppManager::Instance->markerInfo);
    EXPECT_EQ(CallInOptInController::Instance->markerInfo->assets_name, "Solar System-2");
    EXPECT_TRUE(w.Shown("MarkerlessHandler.panel_Markerles"));
}

TEST_F(Placement, PreviewFollowsTheFloorAndTheFirstTapPlacesOnce) {
    PickAndDeliver();
    auto& w = scene.world;
    EXPECT_EQ(Instructions(), "Point device towards ground");
    scene.ground().ShowFloor({{0.3f, 0.0f, 1.2f}, {}});
    w.Frame();
    EXPECT_EQ(Instructions(), "Tap to place Chair");
    EXPECT_NEAR(scene.Content().position().x, 0.3f, 1e-5f);

    Tap(kFloorPoint);
    EXPECT_EQ(w.log.Count("Placed..."), 1);
    EXPECT_TRUE(ContentShown());
    EXPECT_TRUE(ProductPlacement::Instance->IsPlaced);
    EXPECT_TRUE(w.Shown("MarkerlessHandler.btnLock"));
    EXPECT_TRUE(w.Shown("MarkerlessHandler.textMesh"));
    EXPECT_EQ(Instructions(),
              "• Touch and drag to move Chair\n• Two fingers to rotate\n"
              "• Double-tap to reset Anchor location");

    // A single tap while placed does nothing; a double tap moves the anchor, no new notice.
    Tap({1.0f, 0.0f, 2.0f});
    EXPECT_NEAR(scene.Content().position().x, 0.0f, 1e-5f);
    Tap({1.0f, 0.0f, 2.0f}, 2);
    EXPECT_NEAR(scene.Content().position().x, 1.0f, 1e-5f);
    EXPECT_EQ(w.log.Count("Placed..."), 1);
    w.Advance(5.0);
    EXPECT_FALSE(w.Shown("MarkerlessHandler.textMesh"));

    // After a reset the next tap notifies again.
    w.Call("PlaneManager.ResetScene");
    Tap(kFloorPoint);
    // The log has not been cleared, so 2 is the first notice plus this one: the reset re-arms it.
    EXPECT_EQ(w.log.Count("Placed..."), 2);
}

TEST_F(Placement, DragCreepsTwoHundredthsPerFrameTowardTheFinger) {
    PickAndDeliver();
    Tap(kFloorPoint);
    const glm::vec3 before = scene.Content().position();
    scene.Touch(0, {600.0f, 1000.0f}, engine::TouchPhase::Began);
    scene.world.Frame();
    // Right and away, a long way each frame: the content still moves 0.02 per axis.
    for (const glm::vec2 at : {glm::vec2{700.0f, 1100.0f}, glm::vec2{900.0f, 1300.0f}}) {
        // The finger jumps 100 pixels and then 200 on both axes, yet each frame adds the same
        // 0.02, so two frames make 0.04. Upward on the screen becomes z on the floor, and the
        // height y stays.
        scene.Touch(0, at, engine::TouchPhase::Moved);
        scene.world.Frame();
    }
    EXPECT_TRUE(scene.world.Shown("ProductPlacement.m_TranslationIndicator"));
    const glm::vec3 moved = scene.Content().position() - before;
    EXPECT_NEAR(moved.x, 0.04f, 1e-4f);
    EXPECT_NEAR(moved.z, 0.04f, 1e-4f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
    EXPECT_TRUE(scene.world.log.Contains("Offset\t(0.02, "));
}

TEST_F(Placement, TwoFingersTurnThreeTimesTheirAngleAndPinchClampsTheScale) {
    PickAndDeliver();
    Tap(kFloorPoint);
    auto& content = scene.Content();
    const float start_yaw = content.localEulerAngles().y;
    // Turning the fingers by 10 degrees turns the content by -30.
    TwoFingers({640.0f, 960.0f}, {440.0f, 960.0f}, engine::TouchPhase::Began);
    // The half vector stays 100 long, about (98.5, 17.4), so the fingers keep their distance of
    // 200 and only their angle changes.
    const glm::vec2 turn =
        100.0f * glm::vec2(std::cos(glm::radians(10.0f)), std::sin(glm::radians(10.0f)));
    TwoFingers(kFloorOnScreen + turn, kFloorOnScreen - turn, engine::TouchPhase::Moved);
    EXPECT_NEAR(content.localEulerAngles().y, start_yaw - 30.0f, 1e-3f);
    EXPECT_TRUE(scene.world.Shown("ProductPlacement.m_RotationIndicator"));
    LiftFingers(2);

    // Pinch scaling is off until six fingers touch at once.
    TwoFingers({640.0f, 960.0f}, {440.0f, 960.0f}, engine::TouchPhase::Began);
    TwoFingers({840.0f, 960.0f}, {240.0f, 960.0f}, engine::TouchPhase::Moved);
    // The fingers went from 200 to 600 apart, which would give 0.65 * 3 = 1.95 if pinching were
    // on.
    EXPECT_FLOAT_EQ(content.localScale().x, 0.65f);
    LiftFingers(2);
    for (int finger = 0; finger < 6; ++finger)
        scene.Touch(finger, {100.0f * static_cast<float>(finger + 1), 900.0f},
                    engine::TouchPhase::Began);
    scene.world.Frame();
    LiftFingers(6);
    EXPECT_NE(Instructions().find("• Two fingers to rotate or pinch to scale\n"),
              std::string::npos);

    struct Case {
        float start;
        float spread;  // final distance over start distance
        float scale;
    };
    // The result is the starting scale times the spread, held between 0.1 and 2: 1.0 * 3 = 3 is
    // cut to 2, 0.65 * 3 = 1.95 passes, and 0.65 * 0.05 = 0.0325 is raised to 0.1.
    for (const Case& c :
         {Case{1.0f, 3.0f, 2.0f}, Case{0.65f, 3.0f, 1.95f}, Case{0.65f, 0.05f, 0.1f}}) {
        // Set with no finger down and followed by a frame, so the pinch starts from this scale and
        // not from the previous case's result.
        content.SetLocalScale(glm::vec3(c.start));
        scene.world.Frame();
        TwoFingers({640.0f, 960.0f}, {440.0f, 960.0f}, engine::TouchPhase::Began);
        // The fingers start 100 from the centre, so a spread of 3 puts them 300 out on each side,
        // 600 apart against 200; 0.05 leaves them 10 apart.
        const glm::vec2 half{100.0f * c.spread, 0.0f};
        TwoFingers(kFloorOnScreen + half, kFloorOnScreen - half, engine::TouchPhase::Moved);
        EXPECT_NEAR(content.localScale().x, c.scale, 1e-5f) << c.start << " x" << c.spread;
        LiftFingers(2);
    }
}

TEST_F(Placement, LockedPlacementIgnoresTapsAndGestures) {
    PickAndDeliver();
    Tap(kFloorPoint);
    auto& w = scene.world;
    w.Call("MarkerlessHandler.BtnLock");
    EXPECT_TRUE(PlaneManager::isLocked);
    EXPECT_TRUE(w.Shown("MarkerlessHandler.btnUnlock"));
    EXPECT_FALSE(w.Shown("MarkerlessHandler.btnLock"));
    auto& content = scene.Content();
    const glm::vec3 position = content.position();
    const glm::vec3 angles = content.localEulerAngles();

    // A double tap, because a single one is ignored on placed content even without the lock.
    Tap({1.0f, 0.0f, 2.0f}, 2);
    scene.Touch(0, {600.0f, 1000.0f}, engine::TouchPhase::Began);
    w.Frame();
    scene.Touch(0, {900.0f, 1300.0f}, engine::TouchPhase::Moved);
    w.Frame();
    LiftFingers(1);
    TwoFingers({640.0f, 960.0f}, {440.0f, 960.0f}, engine::TouchPhase::Began);
    // This turns the line between the fingers by about 40 degrees, which would rotate unlocked
    // content.
    TwoFingers({840.0f, 1200.0f}, {240.0f, 700.0f}, engine::TouchPhase::Moved);
    LiftFingers(2);
    // Compared exactly, with no tolerance: under the lock the transform must not drift even by a
    // rounding step.
    EXPECT_EQ(content.position(), position);
    EXPECT_EQ(content.localEulerAngles(), angles);
    EXPECT_FLOAT_EQ(content.localScale().x, 0.65f);
    EXPECT_FALSE(w.Shown("ProductPlacement.m_TranslationIndicator"));

    // The lock outlives closing the model; the next pick takes no taps either.
    w.Call("MarkerlessHandler.closeBtn");
    PickAndDeliver();
    EXPECT_TRUE(PlaneManager::isLocked);
    EXPECT_TRUE(w.Shown("MarkerlessHandler.btnUnlock"));
}

// The app going to the background pauses the AR session with it, as on the phone.
TEST_F(Placement, PausingTheAppPausesTheSessionAndResetsThePlacement) {
    PickAndDeliver();
    Tap(kFloorPoint);
    ASSERT_TRUE(ProductPlacement::Instance->IsPlaced);
    auto& toggle =
        *scene.world.Object("GroundPlaneUI.m_PlacementToggle").GetComponent<engine::ui::Toggle>();
    // Switched off by hand so that the reset turning it on again can be seen; the quiet setter
    // keeps the toggle's listeners from running here.
    toggle.SetIsOnWithoutNotify(false);
    scene.ground().HideFloor();  // else the preview follows the floor again at once
    scene.world.runtime().SetPaused(true);
    scene.world.Frame();
    EXPECT_TRUE(scene.world.log.Contains("PlaneManager.OnARPaused(True)"));
    EXPECT_FALSE(ContentShown());
    EXPECT_FALSE(scene.ground().AnyAnchorActive());
    EXPECT_FALSE(ProductPlacement::Instance->IsPlaced);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(scene.Content().position(), glm::vec3(0.0f));
    EXPECT_TRUE(scene.world.log.Contains("ResetScene() called."));
    // Back in the foreground the session resumes; nothing more is reset.
    scene.world.log.Clear();
    scene.world.runtime().SetPaused(false);
    scene.world.Frame();
    EXPECT_TRUE(scene.world.log.Contains("PlaneManager.OnARPaused(False)"));
    // The log was cleared after the pause, so a reset line found here could come only from
    // resuming.
    EXPECT_FALSE(scene.world.log.Contains("ResetScene() called."));
}

TEST_F(Placement, BackFadesAtOnceAndLoadsMainAfterSixTenthsAndAFrame) {
    auto& w = scene.world;
    w.Call("MarkerlessHandler.BtnBack");
    EXPECT_TRUE(w.Shown("MarkerlessHandler.blackOut"));
    // 0.5 s is short of the 0.6 s wait; the next 0.15 s brings the total to 0.65 s and past it.
    // The scene change itself is checked after the two frames that follow the log line.
    w.Advance(0.5);
    EXPECT_TRUE(w.runtime().scenes().IsLoaded("GroundPlane"));
    w.Advance(0.15);
    EXPECT_TRUE(w.log.Contains("Unload groundplane"));
    w.Frame();
    w.Frame();
    EXPECT_TRUE(w.runtime().scenes().IsLoaded("Main"));
    EXPECT_FALSE(w.runtime().scenes().IsLoaded("GroundPlane"));
}

// The fixture's world has plane tracking, and the flag must be set before the app starts, so this
// test builds its own. It needs a separate suite name because GoogleTest does not allow TEST and
// TEST_F in one suite.
TEST(PlacementDevice, WithoutPlaneTrackingTheSorryAlertShowsWithItsCover) {
    GroundPlaneWorld scene(kTwoItems, false);
    auto& w = scene.world;
    EXPECT_TRUE(w.Shown("PlaneManager.panel_Alert"));
    EXPECT_TRUE(w.Shown("PlaneManager.CoverBG"));
    EXPECT_EQ(w.Object("PlaneManager.txtTitle").GetComponent<engine::ui::Text>()->text(), "Sorry");
    EXPECT_EQ(w.Object("PlaneManager.txtDiscription").GetComponent<engine::ui::Text>()->text(),
              "Your device does not support markerless AR.");
    w.Call("CallInOptInController.BtnOk_Alert_NoGroundPlan");
    w.Frame();  // the first scene replaces this one at the end of the frame
    EXPECT_TRUE(w.runtime().scenes().IsLoaded("Main"));
    EXPECT_FALSE(w.runtime().scenes().IsLoaded("GroundPlane"));
}

}  // namespace
}  // namespace markerless_test

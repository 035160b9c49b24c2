// The scanner scene's core objects and controllers: the screen and camera roots, AppManager
// with its overlays and buttons, SceneController with its notification pop-up, and the small
// per-scene components. WireCore reaches the objects other parts make by their unique names
// and tolerates their absence.
#include <string_view>

#include "core/android_back_button.h"
#include "core/camera_permission.h"
#include "core/check_orientation.h"
#include "core/keep_portrait.h"
#include "core/scene_controller.h"
#include "engine/animator.h"
#include "engine/ui/scroll_snap.h"
#include "engine/ui/text.h"
#include "scanner/app_manager.h"
#include "scenes/bind.h"
#include "scenes/main_scene_parts.h"
#include "scenes/part_widgets.h"

namespace scenes {
namespace {

// Depth-first search below root, which is not itself compared. A child is tested before its own
// subtree, and that subtree before the next sibling, so with several matches the first in
// hierarchy order is returned; null means no match.
engine::GameObject* FindDescendant(engine::GameObject& root, std::string_view name) {
    for (engine::Transform* child : root.transform().children()) {
        engine::GameObject& object = child->gameObject();
        if (object.name() == name)
            return &object;
        if (auto* deeper = FindDescendant(object, name))
            return deeper;
    }
    return nullptr;
}

// A null object leaves the field as it was and registers no alias, so the result of scene.Find can
// be passed in unchecked.
void BindIfPresent(engine::Ref<engine::GameObject>& field, engine::GameObject* object,
                   std::string alias) {
    if (object)
        Bind(field, *object, std::move(alias));
}

// The manager's object has no parent, while the widgets it drives are made under the canvas.
// AppManager fields whose objects come from other parts are left for WireCore to bind.
void BuildAppManager(engine::Scene& scene, engine::GameObject& canvas) {
    engine::GameObject& holder = scene.CreateGameObject("AppManager");
    AppManager& manager = holder.AddComponent<AppManager>();
    engine::Ref<AppManager> app = manager;

    engine::GameObject& scan_line = Child(canvas, "panel_ScanLine");
    Bind(manager.panel_ScanLine, scan_line, "AppManager.panel_ScanLine");
    Bind(manager.panel_ScanLineAnimation, scan_line.AddComponent<engine::Animator>(),
         "AppManager.panel_ScanLineAnimation");
    Bind(manager.panel_Loading, Child(canvas, "panel_Loading", Shown::No),
         "AppManager.panel_Loading");

    // Kept in a variable because it is both bound to a field and given a click. The help button
    // below is given a click and no field.
    engine::GameObject& markerless = Child(canvas, "markerlessBtn");
    Bind(manager.markerlessBtn, markerless, "AppManager.markerlessBtn");
    BindClick(markerless, "AppManager.BtnMarkerLess", [app] { app->BtnMarkerLess(); });
    BindClick(Child(canvas, "markerlessHelpBtn"), "AppManager.BtnMarkerlessHelpClick",
              [app] { app->BtnMarkerlessHelpClick(); });

    engine::GameObject& blue_out = Child(canvas, "BlueOut", Shown::No);
    Bind(manager.BlueOut, blue_out, "AppManager.BlueOut");
    Bind(manager.BlueOutAnimation, blue_out.AddComponent<engine::Animator>(),
         "AppManager.BlueOutAnimation");
    Bind(manager.Register_button, Child(canvas, "Register_button"), "AppManager.Register_button");
    Bind(manager.Register_line, Child(canvas, "Register_line"), "AppManager.Register_line");

    // Operations other parts and the side menu call, reachable by scenarios.
    BindOperation(scene, "AppManager.GoToScanner", [app] { app->GoToScanner(); });
    BindOperation(scene, "AppManager.GoToMarkerless", [app] { app->GoToMarkerless(); });
    BindOperation(scene, "AppManager.GoToNotifications", [app] { app->GoToNotifications(); });
    // An operation takes no argument, so the scene name is fixed here; this one unloads
    // "notification" and no other.
    BindOperation(scene, "AppManager.UnloadScene", [app] { app->UnloadScene("notification"); });
    BindOperation(scene, "AppManager.OnRestartButtonClick", [app] { app->OnRestartButtonClick(); });
    BindOperation(scene, "AppManager.OnLoggingOutClick", [app] { app->OnLoggingOutClick(); });
    BindOperation(scene, "AppManager.ShowMainMenu", [app] { app->ShowMainMenu(); });
    BindOperation(scene, "AppManager.InitTracker", [app] { app->InitTracker(); });
    BindOperation(scene, "AppManager.ShowScanningAnimation",
                  [app] { app->ShowScanningAnimation(); });
    BindOperation(scene, "AppManager.BtnUnload", [app] { app->BtnUnload(); });
}

// Nothing here is put under the main canvas, which is why LayOutOverlays gives "SceneController" a
// canvas of its own.
void BuildSceneController(engine::Scene& scene) {
    // The pop-up belongs to the controller's own tree, so it survives scene changes with it.
    engine::GameObject& holder = scene.CreateGameObject("SceneController");
    SceneController& controller = holder.AddComponent<SceneController>();
    // The device part looks for an object of this name before making its own, then adds the
    // pop-up's buttons to it, so renaming it would leave the two controllers with separate
    // pop-ups.
    engine::GameObject& popup = Child(holder, "NotificationPopup", Shown::No);
    Bind(controller.NotificationPopup, popup, "SceneController.NotificationPopup");
    Bind(controller.NotificationTitle,
         Child(popup, "NotificationTitle").AddComponent<engine::ui::Text>(),
         "SceneController.NotificationTitle");
    Bind(controller.NotificationBody,
         Child(popup, "NotificationBody").AddComponent<engine::ui::Text>(),
         "SceneController.NotificationBody");
}

// The labels are searched for inside the panel because "txtTitle" and "txtDiscription" also exist
// under other panels, such as panel_AssetAlert, and a scene-wide lookup could return the wrong
// one. A missing label, or one without a Text, leaves its field unbound.
void BindAlertPanel(AppManager& manager, engine::GameObject* panel) {
    if (!panel)
        return;
    Bind(manager.panel_Alert, *panel, "AppManager.panel_Alert");
    if (auto* title = FindDescendant(*panel, "txtTitle")) {
        if (auto* text = title->GetComponent<engine::ui::Text>())
            Bind(manager.txtTitle, *text, "AppManager.txtTitle");
    }
    if (auto* message = FindDescendant(*panel, "txtDiscription")) {
        if (auto* text = message->GetComponent<engine::ui::Text>())
            Bind(manager.txtDiscription, *text, "AppManager.txtDiscription");
    }
}

// The intro's page strip: the object named "ScrollSnapGroup", else the strip inside the intro.
void BindIntroStrip(engine::Scene& scene, AppManager& manager) {
    engine::ui::ScrollSnap* strip = nullptr;
    // A named object that carries no ScrollSnap leaves strip null, so the search inside the intro
    // still gets its turn.
    if (auto* named = scene.Find("ScrollSnapGroup"))
        strip = named->GetComponent<engine::ui::ScrollSnap>();
    // IncludeInactive::Yes lets the strip be found while the intro is hidden.
    if (!strip && manager.IntroObject)
        strip = manager.IntroObject->GetComponentInChildren<engine::ui::ScrollSnap>(
            engine::IncludeInactive::Yes);
    if (strip)
        Bind(manager.ScrollSnapGroup, *strip, "AppManager.ScrollSnapGroup");
}

// CheckOrientation is made by BuildCoreObjects and is required; the four objects it is pointed at
// come from other parts and may be missing.
void WireOrientation(engine::Scene& scene) {
    CheckOrientation& orientation =
        RequireObject(scene, "CheckOrientation").RequireComponent<CheckOrientation>();
    BindIfPresent(orientation.ARlogo, scene.Find("ARlogo"), "CheckOrientation.ARlogo");
    BindIfPresent(orientation.panel_CTA, scene.Find("panel_CTA"), "CheckOrientation.panel_CTA");
    BindIfPresent(orientation.panel_Optin, scene.Find("panel_Optin"),
                  "CheckOrientation.panel_Optin");
    BindIfPresent(orientation._Content, scene.Find("_Content"), "CheckOrientation._Content");
}

}  // namespace

void BuildCoreObjects(engine::Scene& scene, MainSceneRoots& roots) {
    roots.canvas = &scene.CreateGameObject("Canvas");
    roots.ar_camera = &scene.CreateGameObject("ARCamera");

    BuildAppManager(scene, *roots.canvas);
    BuildSceneController(scene);

    // These components get no bindings here. CheckOrientation receives its references in
    // WireOrientation, once the objects it needs have been made.
    scene.CreateGameObject("AndroidBackButton").AddComponent<AndroidBackButton>();
    scene.CreateGameObject("KeepPortrait").AddComponent<KeepPortrait>();
    scene.CreateGameObject("CameraPermission").AddComponent<CameraPermission>();
    scene.CreateGameObject("CheckOrientation").AddComponent<CheckOrientation>();
}

// Call this once the parts have built their objects: a lookup that comes too early finds nothing,
// and the optional fields would silently stay unbound.
void WireCore(engine::Scene& scene) {
    AppManager& manager = RequireObject(scene, "AppManager").RequireComponent<AppManager>();

    BindAlertPanel(manager, scene.Find("panel_Alert"));
    // The cloud-recognition template target carries the cloud target's handler.
    BindIfPresent(manager._cloudRecoEventHandler, scene.Find("ImageTarget"),
                  "AppManager._cloudRecoEventHandler");
    BindIfPresent(manager.IntroObject, scene.Find("IntroObject"), "AppManager.IntroObject");
    BindIfPresent(manager.MainMenuObject, scene.Find("MainMenuObject"),
                  "AppManager.MainMenuObject");
    BindIfPresent(manager.VideoPlayerManager, scene.Find("VideoPlayerManager"),
                  "AppManager.VideoPlayerManager");
    // Must follow the IntroObject binding above, because the fallback search starts from
    // manager.IntroObject and is skipped while that is empty.
    BindIntroStrip(scene, manager);
    WireOrientation(scene);
}

}  // namespace scenes

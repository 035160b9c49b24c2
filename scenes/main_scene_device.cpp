// The scanner scene's device services: the location provider and the connectivity watcher
// (root objects that survive scene changes, built only when no earlier scanner scene left
// them behind), the version check with its update prompt, and the push handler with the
// notification pop-up ("NotificationPopup", whose buttons NotificationScripts carries).
#include "device/app_update_handler.h"
#include "device/internet_checker.h"
#include "device/location_handler.h"
#include "engine/scene_manager.h"
#include "engine/ui/text.h"
#include "notifications/notification_handler.h"
#include "notifications/notification_scripts.h"
#include "scenes/bind.h"
#include "scenes/main_scene_parts.h"

namespace scenes {
namespace {

// A survivor from an earlier load of the scanner scene lives on in "DontDestroyOnLoad".
bool Survives(engine::Scene& scene, const char* name) {
    engine::Scene* kept = scene.manager().GetSceneByName("DontDestroyOnLoad");
    return kept && kept->Find(name);
}

void BuildLocationHandler(engine::Scene& scene) {
    if (Survives(scene, "LocationHandler"))
        return;
    scene.CreateGameObject("LocationHandler").AddComponent<LocationHandler>();
}

void BuildInternetChecker(engine::Scene& scene) {
    if (Survives(scene, "InternetChecker"))
        return;
    engine::GameObject& root = scene.CreateGameObject("InternetChecker");
    auto& checker = root.AddComponent<InternetChecker>();
    engine::GameObject& panel = scene.CreateGameObject("panel_NoNetwork", &root.transform());
    panel.SetActive(false);
    Bind(checker.panel_Alert, panel, "InternetChecker.panel_Alert");
    engine::GameObject& line = scene.CreateGameObject("txtDiscription", &panel.transform());
    Bind(checker.txtDiscription, line.AddComponent<engine::ui::Text>(),
         "InternetChecker.txtDiscription");
}

void BuildAppUpdateHandler(engine::Scene& scene, engine::Transform* canvas) {
    engine::GameObject& root = scene.CreateGameObject("AppUpdateHandler", canvas);
    auto& handler = root.AddComponent<AppUpdateHandler>();
    const engine::Ref<AppUpdateHandler> ref(handler);
    engine::GameObject& version = scene.CreateGameObject("appVersion", &root.transform());
    Bind(handler.appVersion, version.AddComponent<engine::ui::Text>(),
         "AppUpdateHandler.appVersion");
    engine::GameObject& prompt = scene.CreateGameObject("updateAlert", &root.transform());
    prompt.SetActive(false);
    Bind(handler.updateAlert, prompt, "AppUpdateHandler.updateAlert");
    BindClick(scene.CreateGameObject("AlertUpdateBtn", &prompt.transform()),
              "AppUpdateHandler.BtnUpdate", [ref] { ref->BtnUpdate(); });
    BindClick(scene.CreateGameObject("AlertCancelBtn", &prompt.transform()),
              "AppUpdateHandler.BtnCancel", [ref] { ref->BtnCancel(); });
}

engine::ui::Text& TextChild(engine::Scene& scene, engine::GameObject& parent, const char* name) {
    engine::GameObject* child = parent.Find(name);
    if (!child)
        child = &scene.CreateGameObject(name, &parent.transform());
    auto* text = child->GetComponent<engine::ui::Text>();
    return text ? *text : child->AddComponent<engine::ui::Text>();
}

// One pop-up for live messages and for the launch path: the app core's SceneController keeps
// it across scene changes; the first one found (a survivor before this scene's own) is used,
// and one is made only when the core part built none.
engine::GameObject& NotificationPopup(engine::Scene& scene, engine::Transform* canvas) {
    if (engine::Scene* kept = scene.manager().GetSceneByName("DontDestroyOnLoad")) {
        if (engine::GameObject* popup = kept->Find("NotificationPopup"))
            return *popup;
    }
    if (engine::GameObject* popup = scene.Find("NotificationPopup"))
        return *popup;
    engine::GameObject& popup = scene.CreateGameObject("NotificationPopup", canvas);
    popup.SetActive(false);
    return popup;
}

void BuildNotificationHandler(engine::Scene& scene, engine::Transform* canvas) {
    engine::GameObject& root = scene.CreateGameObject("NotificationHandler", canvas);
    auto& handler = root.AddComponent<NotificationHandler>();
    engine::GameObject& popup = NotificationPopup(scene, canvas);
    Bind(handler.NotificationPopup, popup, "NotificationHandler.NotificationPopup");
    Bind(handler.NotificationTitle, TextChild(scene, popup, "NotificationTitle"),
         "NotificationHandler.NotificationTitle");
    Bind(handler.NotificationBody, TextChild(scene, popup, "NotificationBody"),
         "NotificationHandler.NotificationBody");
    if (popup.GetComponent<NotificationScripts>())
        return;  // a surviving pop-up keeps the buttons it was given
    auto& scripts = popup.AddComponent<NotificationScripts>();
    Bind(scripts.thisPopup, popup, "NotificationScripts.thisPopup");
    const engine::Ref<NotificationScripts> ref(scripts);
    BindClick(scene.CreateGameObject("NotificationBtn", &popup.transform()),
              "NotificationScripts.GotoNotificationScene", [ref] { ref->GotoNotificationScene(); });
    BindClick(scene.CreateGameObject("btnClosePopup", &popup.transform()),
              "NotificationScripts.HideNotificationPopup", [ref] { ref->HideNotificationPopup(); });
    BindOperation(scene, "NotificationScripts.ShowNotificationPopup",
                  [ref] { ref->ShowNotificationPopup(); });
}

}  // namespace

void BuildDeviceObjects(engine::Scene& scene, MainSceneRoots& roots) {
    engine::Transform* canvas = roots.canvas ? &roots.canvas->transform() : nullptr;
    BuildLocationHandler(scene);
    BuildInternetChecker(scene);
    BuildAppUpdateHandler(scene, canvas);
    BuildNotificationHandler(scene, canvas);
}

void WireDevice(engine::Scene& /*scene*/) {}

}  // namespace scenes

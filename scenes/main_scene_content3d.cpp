// The scanner scene's content3d objects and controllers: the bundle downloader with its
// progress panel and message panel, and the 3D view with its model anchor and social menu.
//
// The downloader's message panel is named "panel_AssetAlert" ("panel_Alert" is the accounts'
// unique name); tests and scenarios reach it as "AssetDownloader.panel_Alert".
#include <string>

#include "content3d/asset_downloader.h"
#include "content3d/follows_found_page.h"
#include "content3d/object3d_handler.h"
#include "engine/animator.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "scenes/bind.h"
#include "scenes/main_scene_parts.h"
#include "scenes/part_widgets.h"

namespace scenes {
namespace {

engine::Transform* CanvasOf(const MainSceneRoots& roots) {
    return roots.canvas ? &roots.canvas->transform() : nullptr;
}

// Returns the new component instead of its object, so a call can stand directly inside Bind. The
// widget type cannot be deduced from the arguments and has to be named by the caller.
template <class Widget>
Widget& AddChild(engine::Scene& scene, engine::GameObject& parent, std::string name) {
    return scene.CreateGameObject(std::move(name), &parent.transform()).AddComponent<Widget>();
}

// Field, click method and object name are matched by position: i = 2 makes "btnSocial3", fills
// handler.btnSocial3 and runs ClickSocial3. A change to one of the two arrays has to be made in
// the other as well.
void BuildSocialMenu(engine::Scene& scene, MainSceneRoots& roots, Object3DHandler& handler) {
    engine::GameObject& menu = scene.CreateGameObject("SocialMenu", CanvasOf(roots));
    Bind(handler.SocialMenu, menu.AddComponent<engine::Animator>(), "Object3DHandler.SocialMenu");

    // The click callbacks run long after this function has returned, so they copy a Ref and do not
    // hold the handler parameter.
    const engine::Ref<Object3DHandler> ref(handler);
    engine::Ref<engine::GameObject>* fields[] = {&handler.btnSocial1, &handler.btnSocial2,
                                                 &handler.btnSocial3, &handler.btnSocial4};
    void (Object3DHandler::*clicks[])() = {
        &Object3DHandler::ClickSocial1, &Object3DHandler::ClickSocial2,
        &Object3DHandler::ClickSocial3, &Object3DHandler::ClickSocial4};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "btnSocial" + std::to_string(i + 1);
        engine::GameObject& button = scene.CreateGameObject(name, &menu.transform());
        button.AddComponent<engine::ui::Image>();
        Bind(*fields[i], button, "Object3DHandler." + name);
        // Copied out because the callback keeps the member pointer itself; the array it came from
        // is gone by the time a button is pressed.
        const auto click = clicks[i];
        BindClick(button, "Object3DHandler.ClickSocial" + std::to_string(i + 1),
                  [ref, click] { ((*ref).*click)(); });
        button.SetActive(false);
    }
}

void BuildHandler(engine::Scene& scene, MainSceneRoots& roots) {
    engine::GameObject& object = scene.CreateGameObject("Object3DHandler");
    auto& handler = object.AddComponent<Object3DHandler>();
    // Moved under the cloud page's target when the tracking part has built it (WireContent3d),
    // and from then on under whichever page was recognised last.
    engine::GameObject& spawn = scene.CreateGameObject("spawnPos", &object.transform());
    spawn.AddComponent<FollowsFoundPage>();
    Bind(handler.spawnPos, spawn, "Object3DHandler.spawnPos");
    BuildSocialMenu(scene, roots, handler);

    const engine::Ref<Object3DHandler> ref(handler);
    BindOperation(scene, "Object3DHandler.On3DPointerDown", [ref] { ref->On3DPointerDown(); });
    BindOperation(scene, "Object3DHandler.On3DPointerUp", [ref] { ref->On3DPointerUp(); });
    BindOperation(scene, "Object3DHandler.OnTrackinLost", [ref] { ref->OnTrackinLost(); });
    BindOperation(scene, "Object3DHandler.DeleteObject", [ref] { ref->DeleteObject(); });
    // Hide3DSocialMenu is a coroutine: calling it yields a routine that still has to be handed to
    // StartCoroutine, unlike the four plain calls above.
    BindOperation(scene, "Object3DHandler.Hide3DSocialMenu",
                  [ref] { ref->StartCoroutine(ref->Hide3DSocialMenu()); });
}

// The video view's social buttons, which this handler hides when it starts; made here when the
// video part has none of that name.
void WireVideoSocialButtons(engine::Scene& scene, Object3DHandler& handler) {
    engine::Ref<engine::GameObject>* fields[] = {
        &handler.socialBtnOnVideo1, &handler.socialBtnOnVideo2, &handler.socialBtnOnVideo3,
        &handler.socialBtnOnVideo4};
    // BuildSocialMenu made this menu, so fallback buttons become its fifth to eighth children when
    // none of the four exist yet. LayOutContent3d places children by index modulo four, which puts
    // them on the same spots as btnSocial1 to btnSocial4.
    engine::GameObject* menu = scene.Find("SocialMenu");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "socialBtnOnVideo" + std::to_string(i + 1);
        engine::GameObject* button = scene.Find(name);
        // Names are looked up one at a time, so a partly built set is completed and the buttons
        // already present are bound as they are.
        if (!button)
            button = &scene.CreateGameObject(name, menu ? &menu->transform() : nullptr);
        Bind(*fields[i], *button, "Object3DHandler." + name);
    }
}

}  // namespace

// Takes a bare canvas object, which may be null, so the downloader can be built without the full
// set of roots.
AssetDownloader& BuildAssetDownloader(engine::Scene& scene, engine::GameObject* canvas) {
    engine::Transform* parent = canvas ? &canvas->transform() : nullptr;
    engine::GameObject& object = scene.CreateGameObject("AssetDownloader");
    auto& downloader = object.AddComponent<AssetDownloader>();

    engine::GameObject& progress = scene.CreateGameObject("panel_Progress", parent);
    Bind(downloader.panel_Progress, progress, "AssetDownloader.panel_Progress");
    auto& fill = AddChild<engine::ui::Image>(scene, progress, "imgProgress");
    fill.fillAmount = 0.0f;
    Bind(downloader.imgProgress, fill, "AssetDownloader.imgProgress");
    Bind(downloader.txtProgress, AddChild<engine::ui::Text>(scene, progress, "txtProgress"),
         "AssetDownloader.txtProgress");
    progress.SetActive(false);

    engine::GameObject& alert = scene.CreateGameObject("panel_AssetAlert", parent);
    Bind(downloader.panel_Alert, alert, "AssetDownloader.panel_Alert");
    Bind(downloader.txtTitle, AddChild<engine::ui::Text>(scene, alert, "txtTitle"),
         "AssetDownloader.txtTitle");
    Bind(downloader.txtDiscription, AddChild<engine::ui::Text>(scene, alert, "txtDiscription"),
         "AssetDownloader.txtDiscription");
    alert.SetActive(false);
    return downloader;
}

// BuildCoreObjects fills in roots.canvas, so it has to run first if the panels and the social menu
// are to land on the canvas.
void BuildContent3dObjects(engine::Scene& scene, MainSceneRoots& roots) {
    const engine::Ref<AssetDownloader> downloader(BuildAssetDownloader(scene, roots.canvas));
    BindOperation(scene, "AssetDownloader.RemoveAllAssets",
                  [downloader] { downloader->RemoveAllAssets(); });
    BuildHandler(scene, roots);
}

// Runs after the build step, since it looks up both the handler and "ImageTarget" by name. Those
// two are asked for through RequireObject, whereas missing video buttons are simply made.
void WireContent3d(engine::Scene& scene) {
    auto& handler = RequireObject(scene, "Object3DHandler").RequireComponent<Object3DHandler>();
    engine::GameObject& cloud_target = RequireObject(scene, "ImageTarget");
    // spawnPos was created under the handler; KeepWorldPose::No places it relative to its new
    // parent instead of holding its old position in the world.
    handler.spawnPos->transform().SetParent(&cloud_target.transform(), engine::KeepWorldPose::No);
    handler.spawnPos->RequireComponent<FollowsFoundPage>().cloudTarget = cloud_target;
    WireVideoSocialButtons(scene, handler);
}

}  // namespace scenes

// The scanner scene's video objects and controllers: the flat video's content (panel, curved
// canvas, screen, both social button sets), its close button and footer; the cylinder's
// surface, indicator and close button; the mesh builders; the intro overlay with its page
// strip; the sound effects. The AR camera gets its camera here; the page targets, the
// markerless button and the overlays belong to the tracking and core parts.
#include <string>

#include "engine/camera.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/ui/scroll_snap.h"
#include "scenes/bind.h"
#include "scenes/main_scene_parts.h"
#include "scenes/part_widgets.h"
#include "video/audio_manager.h"
#include "video/create_cone.h"
#include "video/create_mesh.h"
#include "video/cylinder_video_play_manager.h"
#include "video/intro.h"
#include "video/video_play_manager.h"

namespace scenes {
namespace {

// The page strip learns its length only from this number, because BuildIntro adds no page objects
// under it.
constexpr int kIntroPages = 4;

// The flat and the cylinder manager each take their own result of this function, so a new keying
// value here reaches both videos.
engine::Material ChromaKeyMaterial() {
    engine::Material material;
    material.name = "matChromaKey";
    material.shader = "ChromaKey";
    material.SetColor("_CKCol", {0, 1, 0, 1});  // the flat video keys out pure green
    material.SetFloat("_Range", 0.3f);
    material.SetFloat("_HueRange", 0.1f);
    return material;
}

engine::Material NormalMaterial() {
    engine::Material material;
    material.name = "matNormal";
    material.shader = "Unlit/Texture";
    return material;
}

// Both sets of four run the same ClickSocial operations, so a tap does the same whichever set is
// on screen. For example, k = 3 with prefix "mainBtnSocial" makes the hidden child
// "mainBtnSocial3", puts it in slot 2 of the array and binds its click to ClickSocial3.
void BuildSocialButtons(engine::GameObject& container,
                        std::array<engine::Ref<engine::GameObject>, 4>& buttons,
                        const std::string& prefix, engine::Ref<VideoPlayManager> video) {
    for (int k = 1; k <= 4; ++k) {
        const std::string name = prefix + std::to_string(k);
        auto& button = Child(container, name, Shown::No);
        button.AddComponent<engine::ui::Image>();
        Bind(buttons[static_cast<std::size_t>(k - 1)], button, "VideoPlayManager." + name);
        // The handler outlives this loop, so it copies the handle and k. Captured by reference, k
        // would be gone by the time of the first tap.
        BindClick(button, "VideoPlayManager.ClickSocial" + std::to_string(k), [video, k] {
            switch (k) {
                case 1:
                    video->ClickSocial1();
                    break;
                case 2:
                    video->ClickSocial2();
                    break;
                case 3:
                    video->ClickSocial3();
                    break;
                // Only k = 4 gets here, since the loop runs from 1 to 4. A fifth button would need
                // its own case as well as a larger array.
                default:
                    video->ClickSocial4();
            }
        });
    }
}

// Builds "_Content" as a root object, because the image target it belongs under comes from another
// part; WireVideo moves it there later. Only the panel is switched off, while the canvas and the
// screen below it keep their own flag on, so showing the panel is enough to show them.
void BuildFlatContent(engine::Scene& scene, VideoPlayManager& manager) {
    engine::Ref<VideoPlayManager> video = manager;
    auto& content = scene.CreateGameObject("_Content");
    Bind(manager._Content, content, "VideoPlayManager._Content");
    auto& panel = Child(content, "panelVideo", Shown::No);
    Bind(manager.panelVideo, panel, "VideoPlayManager.panelVideo");
    auto& curved = Child(panel, "curvedCanvas");
    Bind(manager.curvedCanvas, curved.AddComponent<CurvedCanvas>(),
         "VideoPlayManager.curvedCanvas");
    auto& screen = Child(curved, "_videoScreen");
    Bind(manager._videoScreen, screen.AddComponent<engine::ui::Image>(),
         "VideoPlayManager._videoScreen");
    // Pressing and releasing are recorded as operations of the scene and hang on no button, unlike
    // the clicks in the rest of this part.
    BindOperation(scene, "VideoPlayManager.OnPointerDown", [video] { video->OnPointerDown(); });
    BindOperation(scene, "VideoPlayManager.OnPointerUp", [video] { video->OnPointerUp(); });
    manager.matChromaKey = ChromaKeyMaterial();
    manager.matNormal = NormalMaterial();
    // The video screen names its material; the drawing finds it in the scene.
    scene.AddMaterial(manager.matChromaKey);
    // Both materials must be filled in before they are added, and their names must stay unique in
    // the scene for the look-up by name to work.
    scene.AddMaterial(manager.matNormal);

    auto& social = Child(panel, "socialContainer");
    Bind(manager.socialContainer, social, "VideoPlayManager.socialContainer");
    BuildSocialButtons(social, manager.btnSocial, "btnSocial", video);
    // This set hangs from the content and not from the panel, so it can be shown while the video
    // panel is hidden.
    auto& main_social = Child(content, "mainSocialContainer", Shown::No);
    Bind(manager.mainSocialContainer, main_social, "VideoPlayManager.mainSocialContainer");
    BuildSocialButtons(main_social, manager.mainBtnSocial, "mainBtnSocial", video);
}

// These controls hang from the screen canvas and not from "_Content", so they stay in place on the
// screen when the content is moved under the image target.
void BuildFlatControls(engine::Scene& scene, engine::GameObject& canvas,
                       VideoPlayManager& manager) {
    engine::Ref<VideoPlayManager> video = manager;
    auto& close = Child(canvas, "btnClose", Shown::No);
    Bind(manager.btnClose, close, "VideoPlayManager.btnClose");
    BindClick(close, "VideoPlayManager.BtnUnload", [video] { video->BtnUnload(); });
    // Stopping has no button of its own here; it can be reached only as a named operation.
    BindOperation(scene, "VideoPlayManager.BtnStop", [video] { video->BtnStop(); });

    auto& footer = Child(canvas, "objFooter", Shown::No);
    Bind(manager.objFooter, footer, "VideoPlayManager.objFooter");
    Bind(manager.videoFooter, footer.AddComponent<engine::Animator>(),
         "VideoPlayManager.videoFooter");
    // Play starts hidden and pause starts shown, so the footer first appears in the state for a
    // running video. The two must be switched together, or both or neither would show.
    auto& play = Child(footer, "btnPlay", Shown::No);
    Bind(manager.btnPlay, play, "VideoPlayManager.btnPlay");
    BindClick(play, "VideoPlayManager.BtnPlay", [video] { video->BtnPlay(); });
    auto& pause = Child(footer, "btnPause");
    Bind(manager.btnPause, pause, "VideoPlayManager.btnPause");
    BindClick(pause, "VideoPlayManager.BtnPause", [video] { video->BtnPause(); });
}

// The cylinder has its own manager and its own surface, both roots of the scene, and shares only
// the canvas with the flat video. Its close button therefore has a different name from the flat
// one, which keeps look-ups by name clear.
void BuildCylinder(engine::Scene& scene, engine::GameObject& canvas) {
    auto& holder = scene.CreateGameObject("CylinderVideoPlayManager");
    auto& manager = holder.AddComponent<CylinderVideoPlayManager>();
    engine::Ref<CylinderVideoPlayManager> cylinder = manager;
    auto& surface = scene.CreateGameObject("cylinderVideoScreen");
    surface.AddComponent<engine::MeshFilter>();
    // Only the drawing is off and the object itself stays active. The loading indicator is a child
    // of this surface, and it could not be shown under an inactive parent.
    surface.AddComponent<engine::Renderer>().enabled = false;
    Bind(manager._videoScreen, surface, "CylinderVideoPlayManager._videoScreen");
    // These carry the same names as the flat video's materials but are set on the manager alone
    // and are not added to the scene.
    manager.matChromaKey = ChromaKeyMaterial();
    manager.matNormal = NormalMaterial();
    auto& loading = Child(surface, "cylinderLoading", Shown::No);
    Bind(manager.panel_Loading, loading, "CylinderVideoPlayManager.panel_Loading");
    auto& close = Child(canvas, "btnCloseCylinder", Shown::No);
    Bind(manager.btnClose, close, "CylinderVideoPlayManager.btnClose");
    BindClick(close, "CylinderVideoPlayManager.BtnUnload", [cylinder] { cylinder->BtnUnload(); });

    scene.CreateGameObject("CreateCone").AddComponent<CreateCone>();
    scene.CreateGameObject("CreateMesh").AddComponent<CreateMesh>();
}

// Unlike the video controls, the overlay is created active, so the intro is there from the start
// until something hides it.
void BuildIntro(engine::GameObject& canvas) {
    auto& overlay = Child(canvas, "IntroObject");
    auto& intro = overlay.AddComponent<Intro>();
    Bind(intro.IntroAnimation, overlay.AddComponent<engine::Animator>(), "Intro.IntroAnimation");
    engine::Ref<Intro> handle = intro;
    auto& strip = Child(overlay, "ScrollSnapGroup");
    strip.AddComponent<engine::ui::ScrollSnap>().SetPageCount(kIntroPages);
    auto& close = Child(overlay, "btnCloseIntro");
    BindClick(close, "Intro.hideIntroscreen", [handle] { handle->hideIntroscreen(); });
}

void BuildSounds(engine::Scene& scene) {
    auto& holder = scene.CreateGameObject("AudioManager");
    // The sounds are set before the component wakes (at the end of the scene build).
    Sound start_scan;
    start_scan.name = "StartScan";
    start_scan.clip = "StartScan";
    // The list holds a copy of the sound. Another sound needs its own entry here, on this same
    // component, before the build ends.
    holder.AddComponent<AudioManager>().sounds.push_back(start_scan);
}

}  // namespace

// The canvas root must be set before this runs, while the AR camera may be null and is then left
// alone. The flat content and the flat controls fill different fields of one manager, so both get
// the same object.
void BuildVideoObjects(engine::Scene& scene, MainSceneRoots& roots) {
    engine::GameObject& canvas = *roots.canvas;
    // The check for an existing camera keeps a second one from being added to the same object.
    if (roots.ar_camera && !roots.ar_camera->GetComponent<engine::Camera>())
        roots.ar_camera->AddComponent<engine::Camera>();

    auto& holder = scene.CreateGameObject("VideoPlayerManager");
    auto& manager = holder.AddComponent<VideoPlayManager>();
    BuildFlatContent(scene, manager);
    BuildFlatControls(scene, canvas, manager);
    BuildCylinder(scene, canvas);
    BuildIntro(canvas);
    BuildSounds(scene);
}

// Must run after every part has created its objects, since it joins the flat video to things built
// elsewhere. A missing object throws in RequireObject and stops the build, so the manager is not
// left with a silent gap.
void WireVideo(engine::Scene& scene) {
    auto& manager = RequireObject(scene, "VideoPlayerManager").RequireComponent<VideoPlayManager>();
    Bind(manager.btnMarkerless, RequireObject(scene, "markerlessBtn"),
         "VideoPlayManager.btnMarkerless");
    Bind(manager.ARCamera, RequireObject(scene, "ARCamera").RequireComponent<engine::Camera>(),
         "VideoPlayManager.ARCamera");
    // One object fills both target fields, so a change made through either is seen through the
    // other.
    auto& cloud_target = RequireObject(scene, "ImageTarget");
    Bind(manager.cloudRecoTarget, cloud_target, "VideoPlayManager.cloudRecoTarget");
    Bind(manager._CloudRecoTarget, cloud_target, "VideoPlayManager._CloudRecoTarget");
    // The world pose is not kept, so the content takes its place relative to the target and then
    // follows it.
    manager._Content->transform().SetParent(&cloud_target.transform(), engine::KeepWorldPose::No);
}

}  // namespace scenes

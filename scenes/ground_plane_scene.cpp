// The markerless placement scene: the AR stage and its controllers.
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "markerless/device_pose_camera.h"
#include "markerless/ground_plane_ui.h"
#include "markerless/markerless_handler.h"
#include "markerless/plane_manager.h"
#include "markerless/product_placement.h"
#include "markerless/touch_handler.h"
#include "scenes/app_scenes.h"
#include "scenes/bind.h"
#include "scenes/ground_plane_scene_parts.h"

namespace scenes {
namespace {

// Gives the object a mesh filter and a renderer but assigns no mesh or material here. The returned
// reference lets the caller add a collider or bind the object in the same step.
engine::GameObject& Visible(engine::Scene& scene, std::string name, engine::Transform* parent) {
    auto& object = scene.CreateGameObject(std::move(name), parent);
    object.AddComponent<engine::MeshFilter>();
    object.AddComponent<engine::Renderer>();
    return object;
}

// An anchor object with its content; the content is visible and can be hit.
engine::GameObject& AnchoredContent(engine::Scene& scene, std::string anchor, std::string content) {
    auto& holder = scene.CreateGameObject(std::move(anchor));
    auto& made = Visible(scene, std::move(content), &holder.transform());
    made.AddComponent<engine::BoxCollider>().size = glm::vec3(0.5f);
    // The content is returned, not its anchor. Callers therefore bind the child, and the anchor
    // can be reached as its parent.
    return made;
}

// Creates the AR camera and the objects PlaneManager works with. The surface indicator is a child
// of the plane finder, so it moves with it and is hidden when the finder is deactivated.
void BuildStage(engine::Scene& scene, PlaneManager& planes) {
    auto& camera = scene.CreateGameObject("ARCamera");
    camera.AddComponent<engine::Camera>();
    camera.AddComponent<DevicePoseCamera>();

    auto& plane_finder = scene.CreateGameObject("PlaneFinder");
    Visible(scene, "SurfaceIndicator", &plane_finder.transform());
    Bind(planes.m_PlaneFinder, plane_finder, "PlaneManager.m_PlaneFinder");
    Bind(planes.m_MidAirPositioner, scene.CreateGameObject("MidAirPositioner"),
         "PlaneManager.m_MidAirPositioner");

    // The field receives "Astronaut", not "PlaneAnchor", because AnchoredContent returns the
    // content. Switching the field's object off hides the model and leaves the anchor active; the
    // mid-air pair below works the same way.
    Bind(planes.m_PlaneAugmentation, AnchoredContent(scene, "PlaneAnchor", "Astronaut"),
         "PlaneManager.m_PlaneAugmentation");
    Bind(planes.m_MidAirAugmentation, AnchoredContent(scene, "MidAirAnchor", "Drone"),
         "PlaneManager.m_MidAirAugmentation");
}

// One object, PlacementAugmentation, is shared by four users: PlaneManager, MarkerlessHandler as
// its spawn position, ProductPlacement and TouchHandler. Giving any of them a different object
// would split placing, spawning and touch handling across separate transforms.
void BuildPlacementContent(engine::Scene& scene, PlaneManager& planes, MarkerlessHandler& handler) {
    auto& anchor = scene.CreateGameObject("PlacementAnchor");
    auto& content = scene.CreateGameObject("PlacementAugmentation", &anchor.transform());
    Bind(planes.m_PlacementAugmentation, content, "PlaneManager.m_PlacementAugmentation");
    Bind(handler.spawnPos, content, "MarkerlessHandler.spawnPos");

    auto& placement = content.AddComponent<ProductPlacement>();
    Bind(placement.m_TranslationIndicator,
         Visible(scene, "TranslationIndicator", &content.transform()),
         "ProductPlacement.m_TranslationIndicator");
    Bind(placement.m_RotationIndicator, Visible(scene, "RotationIndicator", &content.transform()),
         "ProductPlacement.m_RotationIndicator");
    // Both indicators start hidden. They are reached through the fields bound just above, so these
    // lines must stay after the Bind calls.
    placement.m_TranslationIndicator->SetActive(false);
    placement.m_RotationIndicator->SetActive(false);

    // The floor lies under the whole scene, so a drag's ray always meets it.
    auto& floor = scene.CreateGameObject("Floor");
    auto& box = floor.AddComponent<engine::BoxCollider>();
    // The box is 0.01 high and centred at -0.005, so it spans -0.01 to 0 and its top face lies
    // exactly at the object's own height. Changing the thickness means moving the centre by half
    // as much. Across, it reaches 500 units each way from the centre.
    box.center = glm::vec3(0.0f, -0.005f, 0.0f);
    box.size = glm::vec3(1000.0f, 0.01f, 1000.0f);
    // The floor starts inactive, so it takes no part in hits until something activates it through
    // ProductPlacement's Floor field.
    floor.SetActive(false);
    Bind(placement.Floor, floor, "ProductPlacement.Floor");

    auto& touches = content.AddComponent<TouchHandler>();
    Bind(touches.m_AugmentationObject, content, "TouchHandler.m_AugmentationObject");
}

}  // namespace

// The three controllers are created first because the build steps take them by reference and fill
// their fields. The stage and the placement content follow, and the UI comes last, when the
// handler and plane manager it receives already have their scene references.
void BuildGroundPlaneScene(engine::Scene& scene) {
    auto& planes = scene.CreateGameObject("PlaneManager").AddComponent<PlaneManager>();
    auto& handler = scene.CreateGameObject("MarkerlessHandler").AddComponent<MarkerlessHandler>();
    auto& ui = scene.CreateGameObject("GroundPlaneUI").AddComponent<GroundPlaneUI>();
    BuildStage(scene, planes);
    BuildPlacementContent(scene, planes, handler);
    BuildGroundPlaneUi(scene, handler, planes, ui);
}

}  // namespace scenes

// The markerless scene's screen UI: header, catalogue grid, placement controls, the alert.
#include "engine/animator.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/grid_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "leads/call_in_opt_in_controller.h"
#include "markerless/cell_markerless.h"
#include "markerless/ground_plane_ui.h"
#include "markerless/markerless_handler.h"
#include "markerless/markerless_menu_column_manager.h"
#include "markerless/plane_manager.h"
#include "scenes/bind.h"
#include "scenes/ground_plane_scene_parts.h"
#include "scenes/main_scene_parts.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Scene;

// A UI element with its hit area: centre in screen pixels (origin bottom left) and size.
GameObject& Element(Scene& scene, std::string name, GameObject& parent, glm::vec2 centre = {},
                    glm::vec2 size = {0.0f, 0.0f}) {
    // Centre is given in screen pixels even for a nested element, so a child's numbers can be
    // compared directly with its parent's. Elements made with the defaults have no hit area and
    // sit at the origin until something else places them.
    auto& object = scene.CreateGameObject(std::move(name), &parent.transform());
    auto& rect = object.AddComponent<engine::ui::RectTransform>();
    rect.anchoredPosition = centre;
    rect.sizeDelta = size;
    // Drawn where the hit area is, from the screen's lower-left corner; inside another element
    // the drawing starts at that element's corner, which the object's offset takes back.
    rect.anchorMin = rect.anchorMax = glm::vec2(0.0f);
    // The immediate parent is enough, because its own anchoredPosition is already in screen
    // pixels. For Header, centred at (540, 1860) and sized 1080 x 120, the corner is (0, 1800), so
    // btnBack gets a local offset of (0, -1800) and its centre of (60, 1860) still means that
    // point on the screen.
    if (const auto* outer = parent.GetComponent<engine::ui::RectTransform>()) {
        const glm::vec2 corner = outer->anchoredPosition - outer->sizeDelta * 0.5f;
        object.transform().SetLocalPosition(glm::vec3(-corner, 0.0f));
    }
    return object;
}

// Made with no place or size of its own; both are left to the looks pass. The Text component is
// returned, not the object, so callers that need the object go through gameObject().
engine::ui::Text& Label(Scene& scene, std::string name, GameObject& parent, std::string text = "") {
    auto& label = Element(scene, std::move(name), parent).AddComponent<engine::ui::Text>();
    label.SetText(std::move(text));
    return label;
}

// Has the signature of MarkerlessHandler.prfbMarkerless, which stores it as a factory: each call
// makes one complete cell under the given parent. The cell's fields are assigned directly instead
// of through Bind, since the same names recur in every cell.
GameObject& MakeCell(Scene& scene, engine::Transform* parent) {
    auto& cell_object = scene.CreateGameObject("prfbMarkerless", parent);
    // Added before the children, because Element looks for the parent's RectTransform when it
    // works out their offset.
    cell_object.AddComponent<engine::ui::RectTransform>().sizeDelta = glm::vec2(0.0f);
    auto& cell = cell_object.AddComponent<CellMarkerless>();
    auto& picture = Element(scene, "thumbnail", cell_object);
    cell.thumbnail = picture.AddComponent<engine::ui::Image>();
    cell.thumbnailAnimation = picture.AddComponent<engine::Animator>();
    cell.txtName = Label(scene, "txtName", cell_object);
    cell.image = Element(scene, "image", cell_object);
    // Every cell has its own button; the operation is the cell's, so it is not recorded by name.
    auto& button = cell_object.AddComponent<engine::ui::Button>();
    // The listener holds a Ref to this cell by value, since it runs long after MakeCell has
    // returned.
    button.onClick.AddListener([tapped = engine::Ref<CellMarkerless>(cell)] { tapped->OnClick(); });
    // BuildCatalogue stores this function without calling it, so a cell's face is put on here as
    // the cell is made instead of in the single looks pass. It comes last because it works on the
    // thumbnail and title created above.
    LookOfCatalogueCell(cell_object);
    return cell_object;
}

// The panel spans y 0 to 1720, which leaves the header's strip, y 1800 to 1920, uncovered. The
// builder makes the empty grid and hands the handler the means to fill it; no cells are created
// here.
void BuildCatalogue(Scene& scene, GameObject& canvas, MarkerlessHandler& handler) {
    auto& panel = Element(scene, "panel_Markerles", canvas, {540.0f, 860.0f}, {1080.0f, 1720.0f});
    Bind(handler.panel_Markerles, panel, "MarkerlessHandler.panel_Markerles");
    Bind(handler.panel_MarkerlesAnimator, panel.AddComponent<engine::Animator>(),
         "MarkerlessHandler.panel_MarkerlesAnimator");
    // The panel's lower-left corner is (0, 0), so the container takes no offset from it. The
    // height starts at 0, as there are no cells yet.
    auto& container = Element(scene, "Container", panel, {}, {1000.0f, 0.0f});
    container.AddComponent<engine::ui::GridLayoutGroup>();
    auto& columns = container.AddComponent<MarkerlessMenuColumnManager>();
    columns.marginLeft = 10;
    columns.marginRight = 10;
    // Despite the name, the object made here has no input field: it carries a bare RectTransform
    // and has nothing to draw or tap.
    columns.inputFieldPrefab = [](Scene& s, engine::Transform* parent) -> GameObject& {
        auto& filler = s.CreateGameObject("inputFieldPrefab", parent);
        filler.AddComponent<engine::ui::RectTransform>();
        return filler;
    };
    // Container and _Content are two handler fields for the same object, so a change made through
    // one is seen through the other.
    Bind(handler.Container, container, "MarkerlessHandler.Container");
    Bind(handler._Content, container, "MarkerlessHandler._Content");
    handler.prfbMarkerless = MakeCell;

    // Covers the full 1080 x 1920 screen and, unlike blackOut, is not switched off where it is
    // built. It is a sibling of the catalogue panel, so hiding that panel does not hide it.
    auto& loading = Element(scene, "panel_Loading", canvas, {540.0f, 960.0f}, {1080.0f, 1920.0f});
    Bind(handler.panel_Loading, loading, "MarkerlessHandler.panel_Loading");
}

void BuildHeader(Scene& scene, GameObject& canvas, MarkerlessHandler& handler) {
    auto& header = Element(scene, "Header", canvas, {540.0f, 1860.0f}, {1080.0f, 120.0f});
    Bind(handler.HeaderAnimator, header.AddComponent<engine::Animator>(),
         "MarkerlessHandler.HeaderAnimator");
    // A child of the header, so it moves with whatever HeaderAnimator does to that object. Its hit
    // area is x 10 to 110 and y 1810 to 1910, inside the header's strip.
    auto& back = Element(scene, "btnBack", header, {60.0f, 1860.0f}, {100.0f, 100.0f});
    const engine::Ref<MarkerlessHandler> ref(handler);
    BindClick(back, "MarkerlessHandler.BtnBack", [ref] { ref->BtnBack(); });
}

// Builds what is used while a model is placed: the gallery button at the lower left, the lock pair
// at the lower right, the hint and the full-screen black-out.
void BuildModelControls(Scene& scene, GameObject& canvas, MarkerlessHandler& handler) {
    const engine::Ref<MarkerlessHandler> ref(handler);
    auto& gallery = Element(scene, "btnGallery", canvas, {100.0f, 200.0f}, {140.0f, 140.0f});
    Bind(handler.btnGallery, gallery, "MarkerlessHandler.btnGallery");
    // The gallery button closes the model and brings the catalogue back.
    BindClick(gallery, "MarkerlessHandler.closeBtn", [ref] { ref->closeBtn(); });
    // Both buttons take the same square, x 910 to 1050 and y 130 to 270, and both call BtnLock().
    // The handler tells them apart through its two fields, so a change to one button's place has
    // to be made to both.
    for (const char* name : {"btnLock", "btnUnlock"}) {
        auto& button = Element(scene, name, canvas, {980.0f, 200.0f}, {140.0f, 140.0f});
        Bind(std::string(name) == "btnLock" ? handler.btnLock : handler.btnUnlock, button,
             std::string("MarkerlessHandler.") + name);
        BindClick(button, "MarkerlessHandler.BtnLock", [ref] { ref->BtnLock(); });
    }
    auto& hint = Label(scene, "textMesh", canvas, "Lock the model to keep it in place");
    // The handler's field takes the object that carries the Text, not the Text itself.
    Bind(handler.textMesh, hint.gameObject(), "MarkerlessHandler.textMesh");
    auto& black_out = Element(scene, "blackOut", canvas, {540.0f, 960.0f}, {1080.0f, 1920.0f});
    // Starts inactive because it spans the whole screen, controls included.
    black_out.SetActive(false);
    Bind(handler.blackOut, black_out, "MarkerlessHandler.blackOut");
    Bind(handler.blackOutAnimator, black_out.AddComponent<engine::Animator>(),
         "MarkerlessHandler.blackOutAnimator");
}

// One callback serves two routes: the toggle passes on its new value, true or false, while the
// named operation stands for choosing the mode and so passes true. x is the toggle's centre; at
// 140, 360 and 580 the 200-pixel-wide toggles span 40 to 240, 260 to 460 and 480 to 680, with 20
// pixels between them.
engine::ui::Toggle& ModeToggle(Scene& scene, GameObject& parent, std::string name, float x,
                               std::string operation, std::function<void(bool)> run) {
    auto& toggle = Element(scene, name, parent, {x, 1700.0f}, {200.0f, 100.0f})
                       .AddComponent<engine::ui::Toggle>();
    // Passed as a copy, not moved, because the operation below needs the callback too.
    toggle.onValueChanged.AddListener(run);
    BindOperation(scene, std::move(operation), [run] { run(true); });
    return toggle;
}

// Widgets go to GroundPlaneUI, while taps and toggles act on PlaneManager, so both controllers
// must exist before this runs.
void BuildPlacementControls(Scene& scene, GameObject& canvas, PlaneManager& planes,
                            GroundPlaneUI& ui) {
    const engine::Ref<PlaneManager> ref(planes);
    Bind(ui.m_Title, Label(scene, "m_Title", canvas), "GroundPlaneUI.m_Title");
    auto& status_image = Element(scene, "m_TrackerStatusImage", canvas);
    status_image.AddComponent<engine::ui::Image>();
    Bind(ui.m_TrackerStatus, Label(scene, "m_TrackerStatus", status_image),
         "GroundPlaneUI.m_TrackerStatus");
    Bind(ui.m_Instructions, Label(scene, "m_Instructions", canvas), "GroundPlaneUI.m_Instructions");
    Bind(ui.m_ScreenReticle,
         Element(scene, "m_ScreenReticle", canvas).AddComponent<engine::ui::CanvasGroup>(),
         "GroundPlaneUI.m_ScreenReticle");
    auto& reset = Element(scene, "m_ResetButton", canvas, {980.0f, 1700.0f}, {120.0f, 100.0f});
    // BindClick returns the button it wired, which lets the same call supply m_ResetButton.
    Bind(ui.m_ResetButton,
         BindClick(reset, "PlaneManager.ResetScene", [ref] { ref->ResetScene(); }),
         "GroundPlaneUI.m_ResetButton");
    // A plain grouping object at the origin with no size: its corner is (0, 0), so the toggles
    // inside need no correction.
    auto& modes = Element(scene, "ModeToggles", canvas);
    Bind(ui.m_PlacementToggle,
         ModeToggle(scene, modes, "m_PlacementToggle", 140.0f, "PlaneManager.SetPlacementMode",
                    [ref](bool on) { ref->SetPlacementMode(on); }),
         "GroundPlaneUI.m_PlacementToggle");
    Bind(ui.m_GroundToggle,
         ModeToggle(scene, modes, "m_GroundToggle", 360.0f, "PlaneManager.SetGroundMode",
                    [ref](bool on) { ref->SetGroundMode(on); }),
         "GroundPlaneUI.m_GroundToggle");
    Bind(ui.m_MidAirToggle,
         ModeToggle(scene, modes, "m_MidAirToggle", 580.0f, "PlaneManager.SetMidAirMode",
                    [ref](bool on) { ref->SetMidAirMode(on); }),
         "GroundPlaneUI.m_MidAirToggle");
}

// The unsupported-device alert is the lead controller's alert pop-up with its cover; its
// confirming button leaves for the app's first scene.
void BuildAlert(Scene& scene, GameObject& canvas, PlaneManager& planes) {
    // PlaneManager is bound to the lead controller's own widgets, not to copies, so a title or
    // message written by one controller replaces the other's. The lead controller has to be built
    // first, as its fields are dereferenced below.
    CallInOptInController& leads = BuildLeadController(scene, &canvas);
    Bind(planes.CoverBG, *leads.CoverBG, "PlaneManager.CoverBG");
    Bind(planes.panel_Alert, *leads.panel_AlertPopUp, "PlaneManager.panel_Alert");
    Bind(planes.txtTitle, *leads.txtAlertTitle, "PlaneManager.txtTitle");
    Bind(planes.txtDiscription, *leads.txtAlertMsg, "PlaneManager.txtDiscription");
}

}  // namespace

void BuildGroundPlaneUi(Scene& scene, MarkerlessHandler& handler, PlaneManager& planes,
                        GroundPlaneUI& ui) {
    // Created first because every builder below hangs its objects under it. The EventSystem stays
    // outside, at the root of the scene.
    auto& canvas = scene.CreateGameObject("Canvas");
    canvas.AddComponent<engine::ui::Canvas>();
    scene.CreateGameObject("EventSystem").AddComponent<engine::ui::EventSystem>();
    BuildHeader(scene, canvas, handler);
    BuildPlacementControls(scene, canvas, planes, ui);
    BuildModelControls(scene, canvas, handler);
    BuildCatalogue(scene, canvas, handler);
    BuildAlert(scene, canvas, planes);
    // The scene's own bundle downloader (the scanner's goes with the scanner scene).
    BuildAssetDownloader(scene, &canvas);
    // Runs after all the builders, so that the objects it dresses, the shared pop-ups among them,
    // already exist.
    ApplyGroundPlaneLooks(scene);
}

}  // namespace scenes

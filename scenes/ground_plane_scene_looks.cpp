// How the markerless scene looks on a phone: the catalogue (a header with the back button and
// the screen's title, a light panel with a two-column grid of model cards) and the placement
// view over the camera (the hint, the instructions, the reticle, the gallery and lock buttons).
//
// The scene's elements keep the hit areas it gave them (centre and size in reference pixels
// from the lower-left corner, see ground_plane_scene_ui.cpp): only faces are added, and
// elements the scene left without a size get one the same way. The mode toggles and the reset
// button of the plane finder stay as the scene made them.
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "scenes/ground_plane_scene_parts.h"
#include "scenes/looks.h"
#include "scenes/main_scene_parts.h"

namespace scenes {
namespace {

using engine::ui::FontStyle;
using engine::ui::TextAnchor;
using namespace looks;

constexpr glm::vec4 kCatalogueBack{0.96f, 0.97f, 0.99f, 1.0f};

// A hit area the way the scene gives them: centred at `centre`, from the screen's lower left.
void Area(engine::GameObject& object, glm::vec2 centre, glm::vec2 size) {
    auto* rect = object.GetComponent<engine::ui::RectTransform>();
    if (!rect)
        return;
    rect->anchoredPosition = centre;
    rect->sizeDelta = size;
}

void LayOutCatalogue(engine::Scene& scene) {
    With(scene, "Canvas/Header", [](engine::GameObject& o) { Panel(o, kBrand); });
    With(scene, "Canvas/Header/btnBack",
         [](engine::GameObject& o) { IconButton(o, "\u2190", kBrand, kWhite, 100); });
    With(scene, "Canvas/m_Title", [](engine::GameObject& o) {
        Area(o, {540, 1860}, {760, 100});
        Style(o, 50, kWhite, TextAnchor::MiddleCenter, FontStyle::Bold);
    });
    // The panel reaches up to the header, over the plane finder's controls.
    With(scene, "Canvas/panel_Markerles", [](engine::GameObject& o) {
        Area(o, {540, 900}, {1080, 1800});
        Panel(o, kCatalogueBack);
    });
    // The grid hangs from the panel's top across its width; its own width (its size delta) is
    // what the column manager reads, so it stays as the scene set it.
    With(scene, "Canvas/panel_Markerles/Container", [](engine::GameObject& o) {
        if (auto* rect = o.GetComponent<engine::ui::RectTransform>()) {
            rect->anchorMin = {0, 1};
            rect->anchorMax = {1, 1};
            rect->pivot = {0.5f, 1};
            rect->anchoredPosition = {0, -30};
        }
    });
    With(scene, "Canvas/panel_Loading", [](engine::GameObject& o) {
        Panel(o, kDim);
        engine::GameObject& caption = o.scene().CreateGameObject("Caption", &o.transform());
        Place(caption, kCentre, kCentre, {600, 120});
        Panel(caption, kGlass, 40);
        Style(caption, 46, kWhite).SetTextWithoutNotify("Loading\u2026");
    });
}

void LayOutPlacement(engine::Scene& scene) {
    With(scene, "Canvas/m_TrackerStatusImage", [](engine::GameObject& o) {
        Area(o, {540, 1620}, {760, 70});
        Panel(o, glm::vec4(0.0f));  // only its text shows
    });
    With(scene, "Canvas/m_TrackerStatusImage/m_TrackerStatus", [](engine::GameObject& o) {
        Fill(o);
        o.transform().SetLocalPosition(glm::vec3(0.0f));
        Style(o, 36, kWhite, TextAnchor::MiddleCenter, FontStyle::Bold);
    });
    With(scene, "Canvas/m_Instructions", [](engine::GameObject& o) {
        Area(o, {540, 600}, {960, 220});
        Panel(o, kGlass, 36);
        Style(o, 38, kWhite);
    });
    With(scene, "Canvas/m_ScreenReticle", [](engine::GameObject& o) {
        Area(o, {540, 960}, {300, 300});
        Style(o, 220, glm::vec4(1, 1, 1, 0.85f)).SetTextWithoutNotify("\u25CE");
    });
    With(scene, "Canvas/textMesh", [](engine::GameObject& o) {
        Area(o, {540, 380}, {900, 100});
        Panel(o, kGlass, 50);
        Style(o, 38, kWhite);
    });
    With(scene, "Canvas/btnGallery",
         [](engine::GameObject& o) { IconButton(o, "\u25A6", kBrand, kWhite, 140); });
    With(scene, "Canvas/btnLock",
         [](engine::GameObject& o) { Button(o, kBrand, "Lock", 34, kWhite, 70); });
    With(scene, "Canvas/btnUnlock",
         [](engine::GameObject& o) { Button(o, kAccent, "Unlock", 30, kWhite, 70); });
    With(scene, "Canvas/blackOut", [](engine::GameObject& o) { Panel(o, glm::vec4(0, 0, 0, 1)); });
}

}  // namespace

void LookOfCatalogueCell(engine::GameObject& cell) {
    engine::GameObject& card = cell.scene().CreateGameObject("CardFace", &cell.transform());
    card.transform().SetAsFirstSibling();
    Fill(card, 14);
    Panel(card, kWhite, 28);
    for (const engine::Transform* child : cell.transform().children()) {
        engine::GameObject& part = child->gameObject();
        if (part.name() == "thumbnail") {
            Stretch(part, {0, 1}, {1, 1}, {-56, 230}, {0, -30}, {0.5f, 1});
            Panel(part, kWhite, 18).preserveAspect = true;
        } else if (part.name() == "txtName") {
            Stretch(part, {0, 0}, {1, 0}, {-56, 70}, {0, 26}, {0.5f, 0});
            Style(part, 40, kInk, TextAnchor::MiddleCenter, FontStyle::Bold);
        }
    }
}

void ApplyGroundPlaneLooks(engine::Scene& scene) {
    LayOutCatalogue(scene);
    LayOutPlacement(scene);
    ApplyPopupLooks(scene);
}

}  // namespace scenes

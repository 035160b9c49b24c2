/*
 * Walks the screen-space canvases in the order they are drawn and answers from that walk what a
 * point hits, which controls can be pressed and which texts show. Visit goes down from each
 * canvas, handing every element it reaches its matrix, rect and inherited alpha, and a callback
 * decides what to keep. The pointer search keeps the last hit and then climbs to a control. The
 * control list runs that same search at each control's centre, so the two agree.
 */
#include "app/desktop/ui_pointer.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace app {
namespace {

using Visitor = std::function<void(engine::GameObject&, const glm::mat4&, const engine::ui::Rect&,
                                   float alpha)>;

// An Animator can hide an object that is still active in the hierarchy, so both are asked.
bool Shown(const engine::GameObject& object) {
    const auto* animator = object.GetComponent<engine::Animator>();
    return object.activeInHierarchy() && (!animator || animator->ShowsObject());
}

// An enabled button or input field takes the pointer at whatever alpha the walk reaches it with.
// An image must be visible: its own alpha 0.5 under an inherited 0.01 gives 0.005, below the
// limit, and the pointer goes through.
bool TakesPointer(engine::GameObject& object, float alpha) {
    if (auto* button = object.GetComponent<engine::ui::Button>(); button && button->enabled)
        return true;
    if (auto* field = object.GetComponent<engine::ui::InputField>(); field && field->enabled)
        return true;
    const auto* image = object.GetComponent<engine::ui::Image>();
    return image && image->enabled && image->color.a * alpha > 0.01f;
}

// Walks the shown elements in drawing order, each with its frame-to-canvas matrix and rect.
void Visit(const Visitor& visit, engine::GameObject& object, const glm::mat4& to_canvas,
           const engine::ui::Rect& rect, float alpha) {
    if (!Shown(object))
        return;
    if (const auto* group = object.GetComponent<engine::ui::CanvasGroup>()) {
        if (!group->blocksRaycasts)
            return;
        // Alpha multiplies down the branch: a group at 0.5 inside another at 0.5 leaves its
        // elements 0.25.
        alpha *= group->alpha;
    }
    if (alpha <= 0.0f)
        return;
    // The parent is visited before its children, so a child comes later and counts as lying on top
    // of it.
    visit(object, to_canvas, rect, alpha);
    for (engine::Transform* child : object.transform().children()) {
        engine::GameObject& element = child->gameObject();
        Visit(visit, element, to_canvas * engine::ui::ElementToParent(element, rect),
              engine::ui::LocalRectOf(element, rect), alpha);
    }
}

// The search stops at a screen-space canvas, enabled or not. Canvases nested in an enabled one are
// reached by Visit as part of its tree, and collecting them here too would walk them twice.
void CollectCanvases(engine::GameObject& object, std::vector<engine::ui::Canvas*>& out) {
    if (!object.activeInHierarchy())
        return;
    if (auto* canvas = object.GetComponent<engine::ui::Canvas>()) {
        if (canvas->renderMode == engine::ui::RenderMode::ScreenSpace) {
            if (canvas->enabled)
                out.push_back(canvas);
            return;
        }
    }
    for (engine::Transform* child : object.transform().children())
        CollectCanvases(child->gameObject(), out);
}

std::vector<engine::ui::Canvas*> CanvasesInDrawingOrder(engine::SceneManager& scenes) {
    std::vector<engine::ui::Canvas*> canvases;
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        for (engine::GameObject* root : scene->RootObjects())
            CollectCanvases(*root, canvases);
    }
    // The sort must be stable: canvases with equal sortingOrder keep the order of scenes, roots
    // and hierarchy they were collected in.
    std::stable_sort(canvases.begin(), canvases.end(), [](const auto* a, const auto* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    return canvases;
}

// Depth first, the object's own text before its children's; empty texts are passed over, and an
// empty string comes back when none is found.
std::string FirstText(const engine::GameObject& object) {
    if (const auto* text = object.GetComponent<engine::ui::Text>(); text && !text->text().empty())
        return text->text();
    for (const engine::Transform* child : object.transform().children()) {
        std::string found = FirstText(child->gameObject());
        if (!found.empty())
            return found;
    }
    return "";
}

}  // namespace

PointerTarget FindPointerTarget(engine::SceneManager& scenes, glm::vec2 point, glm::vec2 screen) {
    engine::GameObject* top = nullptr;
    for (engine::ui::Canvas* canvas : CanvasesInDrawingOrder(scenes)) {
        // Rects are in canvas units, so the pixel point is divided by the scale: at scale 2, (200,
        // 100) becomes (100, 50).
        const glm::vec2 at = point / canvas->ScaleFactor(screen);
        Visit(
            [&](engine::GameObject& object, const glm::mat4& to_canvas,
                const engine::ui::Rect& rect, float alpha) {
                // The inverse matrix brings the point into the element's own frame, where its rect
                // is axis-aligned even if the element is turned on the canvas.
                const glm::vec4 local = glm::inverse(to_canvas) * glm::vec4(at, 0.0f, 1.0f);
                if (rect.Contains(glm::vec2(local)) && TakesPointer(object, alpha))
                    top = &object;
            },
            canvas->gameObject(), glm::mat4(1.0f), canvas->ScreenRect(screen), 1.0f);
    }
    PointerTarget target;
    // Set before the climb, so a bare panel gives covered with both control pointers null.
    target.covered = top != nullptr;
    // The press reaches the nearest control at or above what it landed on.
    for (engine::GameObject* at = top; at;
         at = at->transform().parent() ? &at->transform().parent()->gameObject() : nullptr) {
        // A disabled control does not end the climb; an enabled one further up can still get the
        // press. On an object with both kinds the button wins.
        if (auto* button = at->GetComponent<engine::ui::Button>(); button && button->enabled) {
            target.button = button;
            break;
        }
        if (auto* field = at->GetComponent<engine::ui::InputField>(); field && field->enabled) {
            target.field = field;
            break;
        }
    }
    return target;
}

}  // namespace app

namespace app {

std::vector<ControlPlace> ListControls(engine::SceneManager& scenes, glm::vec2 screen) {
    std::vector<ControlPlace> places;
    for (engine::ui::Canvas* canvas : CanvasesInDrawingOrder(scenes)) {
        const float scale = canvas->ScaleFactor(screen);
        Visit(
            [&](engine::GameObject& object, const glm::mat4& to_canvas,
                const engine::ui::Rect& rect, float /*alpha*/) {
                const auto* button = object.GetComponent<engine::ui::Button>();
                const auto* field = object.GetComponent<engine::ui::InputField>();
                if (!(button && button->enabled) && !(field && field->enabled))
                    return;
                // Inverted extremes, so the first corner replaces both. All four corners are
                // needed because on a turned element any of them can be the outermost.
                glm::vec2 low(1e30f);
                glm::vec2 high(-1e30f);
                for (const glm::vec2 corner :
                     {rect.min, rect.max(), glm::vec2(rect.min.x, rect.max().y),
                      glm::vec2(rect.max().x, rect.min.y)}) {
                    const glm::vec2 p =
                        glm::vec2(to_canvas * glm::vec4(corner, 0.0f, 1.0f)) * scale;
                    low = glm::min(low, p);
                    high = glm::max(high, p);
                }
                // Only what a press at its centre reaches: nothing covers it.
                const PointerTarget reached =
                    FindPointerTarget(scenes, (low + high) * 0.5f, screen);
                // The button is compared first because FindPointerTarget also prefers it; testing
                // the field of an object with both would drop it from the list.
                if (button && button->enabled ? reached.button != button : reached.field != field)
                    return;
                // Heights are counted from the bottom until here, so the box's top edge is high.y:
                // on a screen 800 high, 700 becomes 100 from the top.
                places.push_back(
                    {object.name(), FirstText(object), {low.x, screen.y - high.y}, high - low});
            },
            canvas->gameObject(), glm::mat4(1.0f), canvas->ScreenRect(screen), 1.0f);
    }
    return places;
}

std::vector<std::string> ListTexts(engine::SceneManager& scenes, glm::vec2 screen) {
    std::vector<std::string> texts;
    for (engine::ui::Canvas* canvas : CanvasesInDrawingOrder(scenes)) {
        Visit(
            [&](engine::GameObject& object, const glm::mat4&, const engine::ui::Rect&, float) {
                const auto* text = object.GetComponent<engine::ui::Text>();
                if (text && text->enabled && !text->text().empty())
                    texts.push_back(text->text());
            },
            canvas->gameObject(), glm::mat4(1.0f), canvas->ScreenRect(screen), 1.0f);
    }
    return texts;
}

// x and y are the box's corner; the point known to reach the control is its centre, x + width / 2
// and y + height / 2.
nlohmann::json DescribeShown(engine::SceneManager& scenes, glm::vec2 screen) {
    nlohmann::json controls = nlohmann::json::array();
    for (const ControlPlace& place : ListControls(scenes, screen)) {
        controls.push_back({{"name", place.name},
                            {"label", place.label},
                            {"x", place.top_left.x},
                            {"y", place.top_left.y},
                            {"width", place.size.x},
                            {"height", place.size.y}});
    }
    return {{"controls", controls}, {"texts", ListTexts(scenes, screen)}};
}

}  // namespace app

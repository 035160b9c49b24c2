/*
 * Gives scene objects their place and face by fetching the component needed, adding it if missing,
 * and overwriting its settings. Place, Stretch and Fill all end in RectTransform::Place, while
 * Button and IconButton build on Panel, Fill and Style. Applying a look again therefore restyles
 * the same components instead of stacking new ones.
 */
#include "scenes/looks.h"

#include "engine/scene.h"

namespace scenes::looks {
namespace {

engine::ui::RectTransform& RectOf(engine::GameObject& object) {
    if (auto* rect = object.GetComponent<engine::ui::RectTransform>())
        return *rect;
    return object.AddComponent<engine::ui::RectTransform>();
}

// Looks at the object and its direct children, no deeper. That is enough to find the "Label"
// Button adds, so a second call does not add another.
bool HasOwnText(const engine::GameObject& object) {
    if (object.GetComponent<engine::ui::Text>())
        return true;
    for (const engine::Transform* child : object.transform().children()) {
        if (child->gameObject().GetComponent<engine::ui::Text>())
            return true;
    }
    return false;
}

}  // namespace

void With(engine::Scene& scene, std::string_view path,
          const std::function<void(engine::GameObject&)>& apply) {
    if (engine::GameObject* object = scene.Find(path))
        apply(*object);
}

engine::ui::RectTransform& Place(engine::GameObject& object, glm::vec2 anchor, glm::vec2 pivot,
                                 glm::vec2 size, glm::vec2 position) {
    return RectOf(object).Place(anchor, anchor, pivot, size, position);
}

engine::ui::RectTransform& Stretch(engine::GameObject& object, glm::vec2 anchor_min,
                                   glm::vec2 anchor_max, glm::vec2 size_delta, glm::vec2 position,
                                   glm::vec2 pivot) {
    return RectOf(object).Place(anchor_min, anchor_max, pivot, size_delta, position);
}

engine::ui::RectTransform& Fill(engine::GameObject& object, float inset) {
    // With the anchors at the parent's corners, the size delta is the difference from the parent's
    // size. An inset of 8 gives -16 on each axis, which the centred pivot splits into 8 per side.
    return Stretch(object, {0, 0}, {1, 1}, glm::vec2(-2.0f * inset));
}

engine::ui::Image& Panel(engine::GameObject& object, glm::vec4 colour, float corner_radius) {
    auto* image = object.GetComponent<engine::ui::Image>();
    if (!image)
        image = &object.AddComponent<engine::ui::Image>();
    image->color = colour;
    image->cornerRadius = corner_radius;
    return *image;
}

engine::ui::Text& Style(engine::GameObject& object, float size, glm::vec4 colour,
                        engine::ui::TextAnchor alignment, engine::ui::FontStyle style) {
    auto* text = object.GetComponent<engine::ui::Text>();
    if (!text)
        text = &object.AddComponent<engine::ui::Text>();
    text->fontSize = size;
    text->color = colour;
    text->alignment = alignment;
    text->fontStyle = style;
    return *text;
}

void Button(engine::GameObject& button, glm::vec4 colour, const std::string& caption, float size,
            glm::vec4 text_colour, float corner_radius) {
    Panel(button, colour, corner_radius);
    // The panel is already restyled by this point; an existing text keeps its wording and style,
    // and the new caption is ignored.
    if (HasOwnText(button) || caption.empty())
        return;
    engine::GameObject& label = button.scene().CreateGameObject("Label", &button.transform());
    Fill(label, 8.0f);
    Style(label, size, text_colour, engine::ui::TextAnchor::MiddleCenter,
          engine::ui::FontStyle::Bold)
        .SetTextWithoutNotify(caption);
}

void Field(engine::ui::InputField& field, const std::string& placeholder) {
    Panel(field.gameObject(), kFieldBack, 22.0f);
    field.placeholder = placeholder;
    field.fontSize = 42.0f;
    field.textColor = kInk;
}

void IconButton(engine::GameObject& button, const std::string& glyph, glm::vec4 colour,
                glm::vec4 glyph_colour, float side) {
    // Sets the size and leaves anchors and position alone, so a later Place overrides the side. A
    // radius of half the side makes the square a circle: 120 gives a radius of 60 and a glyph size
    // of 54.
    auto& rect = RectOf(button);
    rect.sizeDelta = {side, side};
    Button(button, colour, glyph, side * 0.45f, glyph_colour, side * 0.5f);
}

}  // namespace scenes::looks

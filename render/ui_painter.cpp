// Layer 3 of a frame: a canvas's elements in hierarchy order (also the interface of
// world-space canvases, drawn with the content).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "render/frame_context.h"

namespace render {
namespace {

// Straight strips that approximate the curve of a bent canvas; a flat canvas needs just one.
constexpr int kBendColumns = 24;
constexpr float kMaxTextPixels = 4096.0f;

// What stays the same for a whole canvas while DrawElement walks down its tree. It refers to the
// frame without owning it, so it must not outlive the DrawCanvasTree call.
struct CanvasPass {
    FrameContext& frame;
    glm::mat4 to_clip;
    engine::ui::Rect canvas_rect;
    float bend_radians;
    bool depth_test;
    float pixels_per_unit;
};

// Rolls the flat canvas onto a cylinder whose arc is as long as the canvas is wide, so widths
// along the curve are kept. The centre column stays put and the sides move towards negative z. A
// canvas 2 wide bent by 90 degrees has a radius of about 1.27; its right edge (theta 0.785) lands
// 0.90 from the centre and 0.37 back.
glm::vec3 Bend(const CanvasPass& pass, glm::vec3 p) {
    if (pass.bend_radians == 0.0f || pass.canvas_rect.size.x <= 0.0f)
        return p;
    const float radius = pass.canvas_rect.size.x / pass.bend_radians;
    const float centre = pass.canvas_rect.center().x;
    const float theta = (p.x - centre) / radius;
    return {centre + radius * std::sin(theta), p.y, p.z - radius * (1.0f - std::cos(theta))};
}

// Triangles covering `rect` of an element (its frame mapped to the canvas by `to_canvas`),
// with texture coordinates uv_low..uv_high (v grows downwards in pictures).
std::vector<Vertex> Quad(const CanvasPass& pass, const glm::mat4& to_canvas,
                         const engine::ui::Rect& rect, glm::vec2 uv_low, glm::vec2 uv_high) {
    const int columns = pass.bend_radians == 0.0f ? 1 : kBendColumns;
    // With w = 0 the translation drops out and only the direction is mapped. It is taken before
    // the bend, so every strip shares one normal.
    const glm::vec3 normal = glm::normalize(glm::vec3(to_canvas * glm::vec4(0, 0, -1, 0)));
    const auto corner = [&](float fx, float fy) {
        const glm::vec2 local = rect.min + rect.size * glm::vec2(fx, fy);
        Vertex v;
        v.position = Bend(pass, glm::vec3(to_canvas * glm::vec4(local, 0.0f, 1.0f)));
        // The bottom edge (fy = 0) gets uv_high.y and the top edge uv_low.y, which keeps pictures
        // upright although the rect's y grows upwards.
        v.uv = {uv_low.x + (uv_high.x - uv_low.x) * fx, uv_high.y + (uv_low.y - uv_high.y) * fy};
        v.normal = normal;
        // Measured from the centre of the rect in element units, the same units as the style's
        // half_size; both must come from the same rect.
        v.local = local - rect.center();
        return v;
    };
    std::vector<Vertex> out;
    out.reserve(static_cast<std::size_t>(columns) * 6u);
    for (int c = 0; c < columns; ++c) {
        const float x0 = static_cast<float>(c) / static_cast<float>(columns);
        const float x1 = static_cast<float>(c + 1) / static_cast<float>(columns);
        // Neighbouring strips compute their shared edge from the same fraction, so no gap opens
        // between them.
        const Vertex a = corner(x0, 0), b = corner(x1, 0), d = corner(x1, 1), e = corner(x0, 1);
        out.insert(out.end(), {a, b, d, a, d, e});
    }
    return out;
}

DrawStyle BaseStyle(const CanvasPass& pass, const engine::ui::Rect& rect) {
    DrawStyle style;
    style.to_clip = pass.to_clip;
    style.depth_test = pass.depth_test;
    style.half_size = rect.size * 0.5f;
    return style;
}

// The first two matrix columns are the images of the unit x and y axes, so their lengths are the
// scales. The larger one is taken so that text on an unevenly scaled element has enough pixels in
// both directions.
float ElementScale(const glm::mat4& to_canvas) {
    return std::max(glm::length(glm::vec3(to_canvas[0])), glm::length(glm::vec3(to_canvas[1])));
}

// The widget's address serves as its identity. If a new widget later gets the same address,
// TextureCache::Text still compares the box and redraws when it differs.
std::string Key(const char* kind, const void* widget) {
    char text[48];
    std::snprintf(text, sizeof text, "%s:%p", kind, widget);
    return text;
}

// Shrinks one side and keeps the centre: a square picture in a 200x100 rect gets 100x100 with 50
// free on either side. The picture's height must not be zero; DrawImage checks for an empty
// picture first.
engine::ui::Rect FitAspect(const engine::ui::Rect& rect, const RgbaImage& picture) {
    const float aspect = static_cast<float>(picture.width) / static_cast<float>(picture.height);
    glm::vec2 size = rect.size;
    if (size.x / size.y > aspect)
        size.x = size.y * aspect;
    else
        size.y = size.x / aspect;
    return {rect.center() - size * 0.5f, size};
}

// Turns on keying when the material's shader name contains "Chroma". Properties the material lacks
// fall back to a green key and zero ranges.
void ApplyMaterial(const engine::GameObject& object, const std::string& name, DrawStyle& style) {
    const engine::Material* material = object.scene().FindMaterial(name);
    if (!material || material->shader.find("Chroma") == std::string::npos)
        return;
    style.chroma_key = true;
    style.key_colour = material->GetColor("_CKCol").value_or(glm::vec4(0, 1, 0, 1));
    style.key_range = material->GetFloat("_Range").value_or(0.0f);
    style.key_hue_range = material->GetFloat("_HueRange").value_or(0.0f);
}

// White leaves the image colour unchanged in the multiplication, so objects without a button need
// no special case.
glm::vec4 ButtonTint(const engine::GameObject& object) {
    const auto* button = object.GetComponent<engine::ui::Button>();
    if (!button)
        return glm::vec4(1.0f);
    return button->IsInteractable() ? button->colors.normalColor : button->colors.disabledColor;
}

// The content is chosen in order: a video texture, then a sprite, then a dark placeholder,
// otherwise the plain colour. The rect is passed by value because aspect fitting and filling
// shrink it for this image alone; the children are still laid out in the full rect.
void DrawImage(CanvasPass& pass, const engine::ui::Image& image, const glm::mat4& to_canvas,
               engine::ui::Rect rect, float alpha) {
    FrameContext& frame = pass.frame;
    const engine::GameObject& object = image.gameObject();
    DrawStyle style = BaseStyle(pass, rect);
    style.colour = image.color * ButtonTint(object);
    style.colour.a *= alpha;
    // Half the shorter side is the largest radius that fits; at that value the short ends become
    // half circles.
    style.corner_radius = std::min(image.cornerRadius, std::min(rect.size.x, rect.size.y) * 0.5f);
    if (unsigned video = frame.VideoTextureFor(object)) {
        style.texture_use = TextureUse::Picture;
        style.texture = video;
        style.opaque_picture = true;
        ApplyMaterial(object, image.material, style);
    } else if (!image.sprite.empty() && frame.inputs.sprites) {
        if (const RgbaImage* picture = frame.inputs.sprites(image.sprite);
            picture && !picture->Empty()) {
            style.texture_use = TextureUse::Picture;
            // The serial is constant, so an upload happens when the cache has no entry for this
            // sprite name.
            style.texture = frame.textures.Picture("sprite:" + image.sprite, *picture, 0);
            if (image.preserveAspect)
                rect = FitAspect(rect, *picture);
        }
    } else if (!image.material.empty() && object.scene().FindMaterial(image.material)) {
        // The element's alpha is kept so that the placeholder fades along with its group.
        style.colour = glm::vec4(0.02f, 0.02f, 0.02f, style.colour.a);  // a video before its frame
    }
    glm::vec2 uv_high(1.0f);
    if (image.type == engine::ui::ImageType::Filled) {
        const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
        if (fill <= 0.0f)
            return;
        // Cuts the picture off from the right instead of squeezing it: at a fill of 0.25, a rect
        // 200 wide becomes 50 wide and shows u from 0 to 0.25.
        rect.size.x *= fill;
        uv_high.x = fill;
    }
    // Set again because the rect may have shrunk since BaseStyle.
    style.half_size = rect.size * 0.5f;
    if (style.colour.a <= 0.0f)
        return;
    frame.painter.Draw(Quad(pass, to_canvas, rect, glm::vec2(0.0f), uv_high), style);
    ++frame.stats.objects_drawn;
}

void DrawLabel(CanvasPass& pass, const void* widget, TextBox box, float font_size, glm::vec4 colour,
               const glm::mat4& to_canvas, const engine::ui::Rect& rect) {
    // Texture pixels per element unit. At 2, a 300x40 rect with font size 14 gets a 600x80 box and
    // 28-pixel text.
    const float pixels = pass.pixels_per_unit * ElementScale(to_canvas);
    // The limit is applied before the cast, which caps the texture size and keeps huge rects
    // within the range of int.
    box.width = static_cast<int>(std::min(rect.size.x * pixels, kMaxTextPixels));
    box.height = static_cast<int>(std::min(rect.size.y * pixels, kMaxTextPixels));
    box.pixel_size = std::max(1, static_cast<int>(std::lround(font_size * pixels)));
    // A box under one pixel truncates to zero and is skipped. Skipped labels do not touch the
    // cache, so EndFrame frees their textures.
    if (box.text.empty() || box.width <= 0 || box.height <= 0 || colour.a <= 0.0f)
        return;
    DrawStyle style = BaseStyle(pass, rect);
    style.colour = colour;
    style.texture_use = TextureUse::Coverage;
    // The colour goes into the style and not into the box, so a fade or colour change reuses the
    // drawn text.
    style.texture = pass.frame.textures.Text(Key("text", widget), box, pass.frame.text);
    pass.frame.painter.Draw(Quad(pass, to_canvas, rect, glm::vec2(0.0f), glm::vec2(1.0f)), style);
    ++pass.frame.stats.objects_drawn;
}

void DrawText(CanvasPass& pass, const engine::ui::Text& text, const glm::mat4& to_canvas,
              const engine::ui::Rect& rect, float alpha) {
    TextBox box;
    box.text = text.text();
    box.style = text.fontStyle;
    box.alignment = text.alignment;
    box.wrap = text.wrap;
    glm::vec4 colour = text.color;
    colour.a *= alpha;
    DrawLabel(pass, &text, box, text.fontSize, colour, to_canvas, rect);
}

// Shows the placeholder in grey while the displayed text is empty. Overflow keeps long input on
// one line, which is cut at the right edge of the box.
void DrawField(CanvasPass& pass, const engine::ui::InputField& field, const glm::mat4& to_canvas,
               const engine::ui::Rect& rect, float alpha) {
    TextBox box;
    const std::string shown = field.DisplayedText();
    box.text = shown.empty() ? field.placeholder : shown;
    box.alignment = engine::ui::TextAnchor::MiddleLeft;
    box.wrap = engine::ui::HorizontalWrap::Overflow;
    glm::vec4 colour = field.textColor;
    if (shown.empty())
        colour = glm::vec4(glm::vec3(0.55f), 1.0f);
    colour.a *= alpha;
    // A field 60 high gets 18 of padding on both sides; from about 107 upwards it stays at 32. If
    // the padding uses up the whole width, DrawLabel draws nothing.
    const float padding = std::min(rect.size.y * 0.3f, 32.0f);
    const engine::ui::Rect inner{rect.min + glm::vec2(padding, 0.0f),
                                 rect.size - glm::vec2(2.0f * padding, 0.0f)};
    DrawLabel(pass, &field, box, field.fontSize, colour, to_canvas, inner);
}

// Draws the element first and then its children in order, so later ones land on top. An early
// return hides the whole subtree. Group alphas multiply on the way down: 0.5 inside 0.5 gives
// 0.25.
void DrawElement(CanvasPass& pass, const engine::GameObject& object, const glm::mat4& to_canvas,
                 const engine::ui::Rect& rect, float alpha) {
    if (!object.activeInHierarchy() || !AnimatorShows(object))
        return;
    if (const auto* group = object.GetComponent<engine::ui::CanvasGroup>())
        alpha *= group->alpha;
    if (alpha <= 0.0f)
        return;
    if (const auto* image = object.GetComponent<engine::ui::Image>(); image && image->enabled)
        DrawImage(pass, *image, to_canvas, rect, alpha);
    if (const auto* text = object.GetComponent<engine::ui::Text>(); text && text->enabled)
        DrawText(pass, *text, to_canvas, rect, alpha);
    if (const auto* field = object.GetComponent<engine::ui::InputField>(); field && field->enabled)
        DrawField(pass, *field, to_canvas, rect, alpha);
    // A child's rect and its mapping are both resolved against this element's rect, and the
    // mapping is then chained onto to_canvas, which therefore leads from the child's frame
    // straight to the canvas.
    for (const engine::Transform* child : object.transform().children()) {
        const engine::GameObject& element = child->gameObject();
        DrawElement(pass, element, to_canvas * engine::ui::ElementToParent(element, rect),
                    engine::ui::LocalRectOf(element, rect), alpha);
    }
}

}  // namespace

// The canvas object is itself the root element, so the identity matrix maps it and its own image,
// text or group alpha counts too.
void DrawCanvasTree(FrameContext& frame, const engine::GameObject& canvas,
                    const engine::ui::Rect& rect, const glm::mat4& to_clip, float bend_degrees,
                    bool depth_test, float pixels_per_unit) {
    CanvasPass pass{frame, to_clip, rect, glm::radians(bend_degrees), depth_test, pixels_per_unit};
    DrawElement(pass, canvas, glm::mat4(1.0f), rect, 1.0f);
}

}  // namespace render

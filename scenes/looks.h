#pragma once
// How the app's screens look: the palette and small helpers the scene builders use to place a
// UI object (anchors, pivot, size in reference pixels of a 1080 x 1920 portrait canvas) and to
// give it a face (a rounded panel, a caption, a field). Layout only: no behaviour is bound here.
//
//   looks::Place(panel, looks::kCentre, looks::kCentre, {920, 620});
//   looks::Panel(panel, looks::kWhite, 36);
//   looks::Caption(button, "OK", 44, looks::kWhite);

#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace scenes::looks {

// Anchor points.
inline constexpr glm::vec2 kCentre{0.5f, 0.5f};
inline constexpr glm::vec2 kTop{0.5f, 1.0f};
inline constexpr glm::vec2 kBottom{0.5f, 0.0f};
inline constexpr glm::vec2 kTopLeft{0.0f, 1.0f};
inline constexpr glm::vec2 kTopRight{1.0f, 1.0f};
inline constexpr glm::vec2 kBottomLeft{0.0f, 0.0f};
inline constexpr glm::vec2 kBottomRight{1.0f, 0.0f};

// Palette.
inline constexpr glm::vec4 kBrand{0.118f, 0.435f, 0.851f, 1.0f};  // Lumora blue
inline constexpr glm::vec4 kBrandDark{0.063f, 0.239f, 0.494f, 1.0f};
inline constexpr glm::vec4 kAccent{0.976f, 0.62f, 0.11f, 1.0f};
inline constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 kInk{0.13f, 0.14f, 0.17f, 1.0f};
inline constexpr glm::vec4 kMuted{0.42f, 0.45f, 0.5f, 1.0f};
inline constexpr glm::vec4 kFieldBack{0.95f, 0.96f, 0.97f, 1.0f};
inline constexpr glm::vec4 kLine{0.86f, 0.87f, 0.9f, 1.0f};
inline constexpr glm::vec4 kDim{0.0f, 0.0f, 0.0f, 0.55f};
inline constexpr glm::vec4 kDanger{0.86f, 0.22f, 0.2f, 1.0f};
inline constexpr glm::vec4 kGlass{0.08f, 0.1f, 0.14f, 0.6f};

// Calls `apply` on the object at `path` ("Canvas/panel/child") when the scene has one: a look
// for an object some build leaves out is skipped.
void With(engine::Scene& scene, std::string_view path,
          const std::function<void(engine::GameObject&)>& apply);

// The object's RectTransform (added when missing): anchored at a point.
engine::ui::RectTransform& Place(engine::GameObject& object, glm::vec2 anchor, glm::vec2 pivot,
                                 glm::vec2 size, glm::vec2 position = glm::vec2(0.0f));
// Stretched between two anchors, grown by size_delta.
engine::ui::RectTransform& Stretch(engine::GameObject& object, glm::vec2 anchor_min,
                                   glm::vec2 anchor_max, glm::vec2 size_delta = glm::vec2(0.0f),
                                   glm::vec2 position = glm::vec2(0.0f),
                                   glm::vec2 pivot = glm::vec2(0.5f));
// Fills the parent, less `inset` on every side.
engine::ui::RectTransform& Fill(engine::GameObject& object, float inset = 0.0f);

// The object's Image (added when missing) in a colour with rounded corners.
engine::ui::Image& Panel(engine::GameObject& object, glm::vec4 colour, float corner_radius = 0.0f);
// The object's Text (added when missing), styled.
engine::ui::Text& Style(engine::GameObject& object, float size, glm::vec4 colour,
                        engine::ui::TextAnchor alignment = engine::ui::TextAnchor::MiddleCenter,
                        engine::ui::FontStyle style = engine::ui::FontStyle::Normal);
// A button's face: a rounded panel and, unless it has a Text of its own, a "Label" child that
// fills it with `caption`.
void Button(engine::GameObject& button, glm::vec4 colour, const std::string& caption,
            float size = 44.0f, glm::vec4 text_colour = kWhite, float corner_radius = 28.0f);
// A text field's face: a light rounded box with its placeholder.
void Field(engine::ui::InputField& field, const std::string& placeholder);
// A round icon button showing a glyph ("\u2715" close, "\u2630" menu, ...).
void IconButton(engine::GameObject& button, const std::string& glyph, glm::vec4 colour,
                glm::vec4 glyph_colour = kWhite, float side = 120.0f);

}  // namespace scenes::looks

// The expectations on what the eye sees of an object: where it is, how it is turned and
// sized, its colours, whether it takes taps, its material, how full a filled image is and
// how many vertices its mesh has. Numbers are compared within a tolerance ("within", or the
// form's default).
#include <cmath>
#include <cstdio>

#include "app/scenario/colors.h"
#include "app/scenario/expect_support.h"
#include "app/scenario/vocabulary.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace app {
namespace {

using Json = nlohmann::json;

// Besides positions and sizes, this is the default for float material properties and fill amounts.
constexpr double kLengthTolerance = 0.001;
constexpr double kAngleTolerance = 0.01;
// One step of an 8-bit channel is 1/255, about 0.0039. Writing a colour as hex rounds it by at
// most half a step, about 0.00196, so this tolerance accepts a colour rounded to hex but not the
// neighbouring byte value.
constexpr double kColorTolerance = 0.002;

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

std::string Numbers(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + Number(values[i]);
    return text + "]";
}

// The scenario's own "within" wins over the form's default, whether it is looser or stricter.
double Tolerance(const StepContext& context, double fallback) {
    return context.value().value("within", fallback);
}

enum class Angles { Linear, Degrees };

// For degrees, the gap is reduced to less than a full turn and then measured the shorter way
// round: 350 against 10 gives 340, then min(340, 20) = 20, and 370 against 10 gives 0. Linear
// values are compared as they are, since a position has no wrap-around.
double Difference(double a, double b, Angles angles) {
    double d = std::fabs(a - b);
    if (angles == Angles::Degrees)
        d = std::fmod(d, 360.0), d = std::min(d, 360.0 - d);
    return d;
}

// What a vector form reads from the object; nullopt when the object has no such part.
using VectorReader = std::optional<std::vector<double>> (*)(engine::GameObject&);

// Both overloads widen to a vector of doubles, so that ExpectVector can handle two and three
// components with the same code.
std::vector<double> Of(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
std::vector<double> Of(glm::vec2 v) {
    return {v.x, v.y};
}

std::optional<std::vector<double>> WorldPosition(engine::GameObject& o) {
    return Of(o.transform().position());
}
std::optional<std::vector<double>> LocalPosition(engine::GameObject& o) {
    return Of(o.transform().localPosition());
}
// Reads the local angles, although the form is called just "rotation"; "position", by contrast,
// reads the world value.
std::optional<std::vector<double>> LocalAngles(engine::GameObject& o) {
    return Of(o.transform().localEulerAngles());
}
std::optional<std::vector<double>> LocalScale(engine::GameObject& o) {
    return Of(o.transform().localScale());
}
// This reader and AnchoredPosition are the ones that can return nullopt, because they need a
// RectTransform; the others read the object's transform directly.
std::optional<std::vector<double>> SizeDelta(engine::GameObject& o) {
    auto* rect = o.GetComponent<engine::ui::RectTransform>();
    return rect ? std::optional(Of(rect->sizeDelta)) : std::nullopt;
}
std::optional<std::vector<double>> AnchoredPosition(engine::GameObject& o) {
    auto* rect = o.GetComponent<engine::ui::RectTransform>();
    return rect ? std::optional(Of(rect->anchoredPosition)) : std::nullopt;
}

// The shared body of the vector forms. It collects the wanted numbers, builds the sentence used in
// the report, finds the object, reads it through the given reader and compares axis by axis. The
// first axis out of tolerance ends the check, but the report shows the whole vector that was
// found.
void ExpectVector(StepContext& context, const std::string& form, VectorReader read, Angles angles,
                  double default_tolerance) {
    std::vector<double> wanted;
    for (const Json& value : context.value().at("equals"))
        wanted.push_back(value.get<double>());
    const double within = Tolerance(context, default_tolerance);
    const std::string what = Form(context, form.c_str()) + " " + form + " " + Numbers(wanted) +
                             " within " + Number(within);
    // The sentence is complete before the object is looked up, because ExpectedObject takes it
    // too. On null this function returns without reporting Passed or Failed itself.
    engine::GameObject* object = ExpectedObject(context, form.c_str(), what);
    if (!object)
        return;
    const auto found = read(*object);
    if (!found) {
        // The message can name RectTransform outright, as a missing one is the single reason for a
        // reader here to return nullopt.
        context.Failed(what, "no RectTransform on '" + object->name() + "'");
        return;
    }
    // The loop indexes the found vector by the length of the wanted one, so both must have the
    // same size: the table pairs CheckVectorForm<3> with vec3 readers and CheckVectorForm<2> with
    // vec2 readers.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Written as a negated "<=" so that NaN fails: each comparison with NaN is false, and a
        // plain "> within" would let it pass.
        if (!(Difference((*found)[i], wanted[i], angles) <= within)) {
            context.Failed(what, Numbers(*found));
            return;
        }
    }
    context.Passed(what);
}

// All four channels count, alpha included, so "#FF0000" does not match a half-transparent red. The
// negated comparison makes a NaN channel fail, as in ExpectVector.
bool Near(const glm::vec4& a, const glm::vec4& b, double within) {
    for (glm::length_t i = 0; i < 4; ++i) {
        if (!(std::fabs(static_cast<double>(a[i] - b[i])) <= within))
            return false;
    }
    return true;
}

// The colour of the part the expectation names: by default the Image's, else the Text's,
// else the Button's normal colour.
std::optional<glm::vec4> PartColor(engine::GameObject& object, const std::string& part) {
    auto* image = object.GetComponent<engine::ui::Image>();
    auto* text = object.GetComponent<engine::ui::Text>();
    auto* button = object.GetComponent<engine::ui::Button>();
    if (part == "image")
        return image ? std::optional(image->color) : std::nullopt;
    if (part == "text")
        return text ? std::optional(text->color) : std::nullopt;
    // Named button states stop here when there is no button, so the branches below can dereference
    // it. An empty part has to get past this line, because an object with only an Image or a Text
    // still has a default colour.
    if (!button && part != "")
        return std::nullopt;
    if (part == "normal")
        return button->colors.normalColor;
    if (part == "highlighted")
        return button->colors.highlightedColor;
    if (part == "pressed")
        return button->colors.pressedColor;
    if (part == "selected")
        return button->colors.selectedColor;
    if (part == "disabled")
        return button->colors.disabledColor;
    // Reached with an empty part. A button that sits on the same object as an Image therefore
    // answers with the Image's colour; its normal colour has to be asked for with "normal".
    if (image)
        return image->color;
    if (text)
        return text->color;
    if (button)
        return button->colors.normalColor;
    return std::nullopt;
}

void ExpectColor(StepContext& context) {
    // Dereferenced without a test because the "color" entry's check has already been through
    // "equals".
    const glm::vec4 wanted = *ColorFromJson(context.value().at("equals"));
    const std::string part = context.value().value("part", std::string());
    const double within = Tolerance(context, kColorTolerance);
    const std::string what =
        Form(context, "color") + (part.empty() ? "" : " " + part) + " colour " + ColorText(wanted);
    engine::GameObject* object = ExpectedObject(context, "color", what);
    if (!object)
        return;
    // A part that the object lacks is reported as missing and does not fall back to another part's
    // colour: "text" on an object with only an Image fails.
    const auto found = PartColor(*object, part);
    if (!found)
        context.Failed(
            what, "no " + (part.empty() ? std::string("image, text or button") : part + " colour") +
                      " on '" + object->name() + "'");
    else if (Near(*found, wanted, within))
        context.Passed(what);
    else
        context.Failed(what, ColorText(*found));
}

void ExpectInteractable(StepContext& context) {
    const bool wanted = context.value().at("equals").get<bool>();
    const std::string what =
        Form(context, "interactable") + (wanted ? " takes taps" : " does not take taps");
    engine::GameObject* object = ExpectedObject(context, "interactable", what);
    if (!object)
        return;
    auto* button = object->GetComponent<engine::ui::Button>();
    // An object without a button fails for either wanted value, so "equals": false cannot pass on
    // something that was never a button.
    if (!button)
        context.Failed(what, "no button on '" + object->name() + "'");
    else if (button->IsInteractable() == wanted)
        context.Passed(what);
    else
        context.Failed(what, button->IsInteractable() ? "it takes taps" : "it does not");
}

// Describes what the material really holds, for the failure message: floats are tried first, then
// colours. If the scenario expects a number but the property is a colour, the message shows that
// colour as hex and so reveals the mismatch.
std::string PropertyText(const engine::Material& material, const std::string& property) {
    if (auto value = material.GetFloat(property))
        return Number(static_cast<double>(*value));
    if (auto value = material.GetColor(property))
        return ColorText(*value);
    return "no property " + property;
}

// Shader and property are both optional, and an empty string counts as absent. With neither, the
// expectation passes as soon as the object has a renderer. With both, the shader is compared
// first, and a wrong one ends the check before the property is read.
void ExpectMaterial(StepContext& context) {
    const Json& expect = context.value();
    const std::string shader = expect.value("shader", std::string());
    const std::string property = expect.value("property", std::string());
    const double within = Tolerance(context, property.empty() ? 0.0 : kLengthTolerance);
    std::string what = Form(context, "material") + " material";
    if (!shader.empty())
        what += " with shader " + Quoted(shader);
    if (!property.empty())
        what += " with " + property + " = " + expect.at("equals").dump();
    engine::GameObject* object = ExpectedObject(context, "material", what);
    if (!object)
        return;
    auto* renderer = object->GetComponent<engine::Renderer>();
    if (!renderer) {
        context.Failed(what, "no renderer on '" + object->name() + "'");
        return;
    }
    const engine::Material& material = renderer->material;
    // The shader name must match exactly, including case.
    if (!shader.empty() && material.shader != shader) {
        context.Failed(what, "shader " + Quoted(material.shader));
        return;
    }
    if (!property.empty()) {
        const Json& equals = expect.at("equals");
        bool holds = false;
        // The JSON type of "equals" picks the lookup: a number asks for a float property, anything
        // else for a colour. A property of the other kind, or none of that name, gives an empty
        // value and leaves "holds" false.
        if (equals.is_number()) {
            const auto value = material.GetFloat(property);
            holds =
                value && std::fabs(static_cast<double>(*value) - equals.get<double>()) <= within;
        } else {
            const auto value = material.GetColor(property);
            // Colours use their own default of 0.002 in place of the 0.001 that floats get; a
            // "within" in the scenario replaces either.
            holds = value &&
                    Near(*value, *ColorFromJson(equals), expect.value("within", kColorTolerance));
        }
        if (!holds) {
            context.Failed(what, property + " = " + PropertyText(material, property));
            return;
        }
    }
    context.Passed(what);
}

void ExpectFill(StepContext& context) {
    const double wanted = context.value().at("equals").get<double>();
    const double within = Tolerance(context, kLengthTolerance);
    const std::string what = Form(context, "fill") + " filled to " + Number(wanted);
    engine::GameObject* object = ExpectedObject(context, "fill", what);
    if (!object)
        return;
    auto* image = object->GetComponent<engine::ui::Image>();
    // The tolerance matters even for a value set to the very same number, because fillAmount is
    // widened from float and 0.2 as a float is not exactly 0.2 as a double.
    if (!image)
        context.Failed(what, "no image on '" + object->name() + "'");
    else if (std::fabs(static_cast<double>(image->fillAmount) - wanted) <= within)
        context.Passed(what);
    else
        context.Failed(what, Number(static_cast<double>(image->fillAmount)));
}

// Compares the length of the vertex list exactly, with no tolerance, so vertices at the same
// position count separately. Reading "equals" as a size_t relies on CheckCountEquals having
// refused negative and fractional numbers.
void ExpectVertices(StepContext& context) {
    const auto wanted = context.value().at("equals").get<std::size_t>();
    const std::string what =
        Form(context, "vertices") + " mesh of " + std::to_string(wanted) + " vertices";
    engine::GameObject* object = ExpectedObject(context, "vertices", what);
    if (!object)
        return;
    auto* filter = object->GetComponent<engine::MeshFilter>();
    if (!filter)
        context.Failed(what, "no mesh on '" + object->name() + "'");
    else if (filter->mesh.vertices.size() == wanted)
        context.Passed(what);
    else
        context.Failed(what, std::to_string(filter->mesh.vertices.size()));
}

void CheckWithin(const StepCheck& c, const Json& expect) {
    c.Number(expect, "within", Presence::Optional);
}

// N is the number of components that "equals" must have, and it has to fit the reader that the
// entry passes to ExpectVector. The form's name doubles as the key that holds the object's name.
template <std::size_t N>
void CheckVectorForm(const StepCheck& c, const Json& expect, const char* form) {
    c.OnlyKeys(expect, {form, "equals", "within"}, "expect");
    c.String(expect, form, "a string (an object name)");
    c.Numbers(expect, "equals", N);
    CheckWithin(c, expect);
}

// The check and run parameters are plain function pointers, so the lambdas passed in cannot
// capture anything; this is why each of them spells out the form's name again.
ExpectationKind VectorForm(const char* name, void (*check)(const StepCheck&, const Json&),
                           void (*run)(StepContext&), const char* form, const char* meaning) {
    return {name, check, run, {{form, meaning}}};
}

}  // namespace

// The table of look expectations. Within an entry, the name, the key given to the check and the
// form given to the run function must be the same word, since each is used separately to find the
// object's name in the JSON.
std::vector<ExpectationKind> LookExpectations() {
    return {
        VectorForm(
            "position",
            [](const StepCheck& c, const Json& e) { CheckVectorForm<3>(c, e, "position"); },
            [](StepContext& c) {
                ExpectVector(c, "position", WorldPosition, Angles::Linear, kLengthTolerance);
            },
            R"(`{"expect": {"position": OBJECT, "equals": [x, y, z], "within": 0.001}}`)",
            "its world position is within `within` (default 0.001) of [x, y, z] on each "
            "axis"),
        VectorForm(
            "local_position",
            [](const StepCheck& c, const Json& e) { CheckVectorForm<3>(c, e, "local_position"); },
            [](StepContext& c) {
                ExpectVector(c, "local_position", LocalPosition, Angles::Linear, kLengthTolerance);
            },
            R"(`{"expect": {"local_position": OBJECT, "equals": [x, y, z]}}`)",
            "its position local to its parent, likewise"),
        VectorForm(
            "rotation",
            [](const StepCheck& c, const Json& e) { CheckVectorForm<3>(c, e, "rotation"); },
            [](StepContext& c) {
                ExpectVector(c, "rotation", LocalAngles, Angles::Degrees, kAngleTolerance);
            },
            R"(`{"expect": {"rotation": OBJECT, "equals": [x, y, z]}}`)",
            "its local Euler angles in degrees (applied z, then x, then y), each within "
            "`within` (default 0.01) modulo 360"),
        VectorForm(
            "scale", [](const StepCheck& c, const Json& e) { CheckVectorForm<3>(c, e, "scale"); },
            [](StepContext& c) {
                ExpectVector(c, "scale", LocalScale, Angles::Linear, kLengthTolerance);
            },
            R"(`{"expect": {"scale": OBJECT, "equals": [x, y, z]}}`)", "its local scale"),
        VectorForm(
            "size", [](const StepCheck& c, const Json& e) { CheckVectorForm<2>(c, e, "size"); },
            [](StepContext& c) {
                ExpectVector(c, "size", SizeDelta, Angles::Linear, kLengthTolerance);
            },
            R"(`{"expect": {"size": OBJECT, "equals": [w, h]}}`)",
            "its RectTransform's size delta"),
        VectorForm(
            "anchored_position",
            [](const StepCheck& c, const Json& e) {
                CheckVectorForm<2>(c, e, "anchored_position");
            },
            [](StepContext& c) {
                ExpectVector(c, "anchored_position", AnchoredPosition, Angles::Linear,
                             kLengthTolerance);
            },
            R"(`{"expect": {"anchored_position": OBJECT, "equals": [x, y]}}`)",
            "its RectTransform's anchored position"),
        {"color",
         [](const StepCheck& c, const Json& e) {
             CheckObjectForm(c, e, {"color", "equals", "part", "within"});
             c.Color(e, "equals");
             if (e.contains("part"))
                 c.OneOf(
                     e, "part",
                     {"image", "text", "normal", "highlighted", "pressed", "selected", "disabled"});
             CheckWithin(c, e);
         },
         ExpectColor,
         {{R"(`{"expect": {"color": OBJECT, "equals": "#RRGGBBAA", "part": P}}`)",
           "its colour (`\"#RRGGBB\"`, `\"#RRGGBBAA\"` or `[r, g, b, a]` from 0 to 1, each "
           "within 0.002): `part` `image`, `text`, or a button colour `normal`, "
           "`highlighted`, `pressed`, `selected`, `disabled`; by default the Image's, else "
           "the Text's, else the Button's normal colour"}}},
        {"interactable",
         [](const StepCheck& c, const Json& e) {
             // "within" is not among the keys, as a yes or no leaves nothing to tolerate.
             CheckObjectForm(c, e, {"interactable", "equals"});
             c.Bool(e, "equals");
         },
         ExpectInteractable,
         {{R"(`{"expect": {"interactable": OBJECT, "equals": true}}`)",
           "its button takes taps (interactable, enabled, shown, no group above refusing "
           "them), or not"}}},
        {"material",
         [](const StepCheck& c, const Json& e) {
             CheckObjectForm(c, e, {"material", "shader", "property", "equals", "within"});
             c.String(e, "shader", "a string", Presence::Optional);
             c.String(e, "property", "a string", Presence::Optional);
             // A property requires "equals", and "equals" without a property is refused because
             // there would be nothing to compare it with. ExpectMaterial depends on this when it
             // calls at("equals").
             if (e.contains("property")) {
                 const Json& equals = c.Required(e, "equals");
                 // The same two readings are offered as in ExpectMaterial, so its dereference of
                 // ColorFromJson holds for each value accepted here. An array such as [1, 0, 0] is
                 // refused, since a colour array needs four components.
                 if (!equals.is_number() && !ColorFromJson(equals))
                     c.WrongType("equals", "a number or a colour", equals);
             } else if (e.contains("equals")) {
                 c.Fail("\"equals\" needs a \"property\"");
             }
             CheckWithin(c, e);
         },
         ExpectMaterial,
         {{R"(`{"expect": {"material": OBJECT, "shader": S, "property": "_Range", "equals": 0.2}}`)",
           "its renderer's material has that shader and that float or colour property "
           "(`\"_CKCol\"`: a colour); each key but `material` optional"}}},
        {"fill",
         [](const StepCheck& c, const Json& e) {
             CheckObjectForm(c, e, {"fill", "equals", "within"});
             c.Number(e, "equals");
             CheckWithin(c, e);
         },
         ExpectFill,
         {{R"(`{"expect": {"fill": OBJECT, "equals": 0.5}}`)",
           "its Image's fill amount (0 to 1), within 0.001"}}},
        {"vertices",
         [](const StepCheck& c, const Json& e) {
             CheckObjectForm(c, e, {"vertices", "equals"});
             CheckCountEquals(c, e);
         },
         ExpectVertices,
         {{R"(`{"expect": {"vertices": OBJECT, "equals": N}}`)",
           "its mesh has N vertices (the cylinder's cone)"}}},
    };
}

}  // namespace app

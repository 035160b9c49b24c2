// The expectations on what the scene holds: shown or hidden, what a text says, how many
// objects carry a name.
#include "app/scenario/expect_support.h"
#include "app/scenario/vocabulary.h"
#include "engine/scene.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"

namespace app {

// Joins at most the last three items, oldest first, and puts "... " in front when earlier ones
// were dropped: five items start at index 2 and show the third, fourth and fifth, while three
// items start at 0 and have no dots.
std::string Recent(const std::vector<std::string>& items, const std::string& none) {
    if (items.empty())
        return none;
    std::string out;
    const size_t from = items.size() > 3 ? items.size() - 3 : 0;
    for (size_t i = from; i < items.size(); ++i)
        out += (out.empty() ? "" : ", ") + Quoted(items[i]);
    return (from > 0 ? "... " : "") + out;
}

// The first key in the list is taken as the form's name and must hold a string, so callers have to
// put it first and may not pass an empty list. Further keys are only permitted here; their types
// are the caller's to check.
void CheckObjectForm(const StepCheck& check, const nlohmann::json& expect,
                     std::initializer_list<const char*> keys) {
    check.OnlyKeys(expect, keys, "expect");
    check.String(expect, *keys.begin(), "a string (an object name)");
}

void CheckCountEquals(const StepCheck& check, const nlohmann::json& expect) {
    const nlohmann::json& equals = check.Required(expect, "equals");
    // The nlohmann parser stores whole numbers without a minus sign as unsigned, so 3 passes while
    // -1 and 3.0 are refused.
    if (!equals.is_number_unsigned())
        check.WrongType("equals", "a count (0 or more)", equals);
}

namespace {

using Json = nlohmann::json;

enum class Wanted { Shown, Hidden };

// One body serves both forms, with the wanted state deciding the key, the wording and the
// comparison. It reads activeInHierarchy, so an object counts as hidden when a parent is inactive,
// even if it is active itself.
void ExpectShown(StepContext& context, Wanted wanted) {
    const bool shown = wanted == Wanted::Shown;
    const char* key = shown ? "active" : "inactive";
    const std::string what = Form(context, key) + (shown ? " shown" : " hidden");
    engine::GameObject* object = ExpectedObject(context, key, what);
    if (!object)
        return;
    if (object->activeInHierarchy() == shown)
        context.Passed(what);
    else
        context.Failed(what, shown ? "hidden" : "shown");
}

void ExpectText(StepContext& context) {
    const std::string& name = Form(context, "text");
    const std::string& wanted = Form(context, "equals");
    const std::string what = name + " says " + Quoted(wanted);
    engine::GameObject* object = ExpectedObject(context, "text", what);
    if (!object)
        return;
    std::string shown;
    // The Text is asked first, so on an object that carries both components the input field is not
    // looked at.
    if (auto* text = object->GetComponent<engine::ui::Text>()) {
        shown = text->text();
    } else if (auto* field = object->GetComponent<engine::ui::InputField>()) {
        shown = field->DisplayedText();  // a password field shows its mask only
    } else {
        context.Failed(what, "no text on '" + name + "'");
        return;
    }
    // The whole text must match exactly, including case and spaces.
    if (shown == wanted)
        context.Passed(what);
    else
        context.Failed(what, Quoted(shown));
}

// Counts through the scenes directly and not through ExpectedObject, because finding no object is
// an ordinary answer here: "equals": 0 passes exactly when the search comes back empty.
void ExpectCount(StepContext& context) {
    const std::string& name = Form(context, "count");
    const auto wanted = context.value().at("equals").get<std::size_t>();
    const std::string what = std::to_string(wanted) + " objects named " + Quoted(name);
    const auto found = context.world.runtime.scenes().FindObjectsByName(name).size();
    if (found == wanted)
        context.Passed(what);
    else
        context.Failed(what, std::to_string(found));
}

}  // namespace

// The table of scene expectations. ExpectText and ExpectCount read "equals" without testing its
// type, so they rely on the check in their own entry.
std::vector<ExpectationKind> ObjectExpectations() {
    return {
        {"active",
         [](const StepCheck& c, const Json& e) { CheckObjectForm(c, e, {"active"}); },
         [](StepContext& context) { ExpectShown(context, Wanted::Shown); },
         {{R"(`{"expect": {"active": OBJECT}}`)",
           "the object is shown (active in the hierarchy)"}}},
        {"inactive",
         [](const StepCheck& c, const Json& e) { CheckObjectForm(c, e, {"inactive"}); },
         [](StepContext& context) { ExpectShown(context, Wanted::Hidden); },
         {{R"(`{"expect": {"inactive": OBJECT}}`)", "the object is hidden"}}},
        {"text",
         [](const StepCheck& c, const Json& e) {
             CheckObjectForm(c, e, {"text", "equals"});
             c.String(e, "equals");
         },
         ExpectText,
         {{R"(`{"expect": {"text": OBJECT, "equals": TEXT}}`)",
           "its Text (or input field, as shown: a password field shows its mask) reads "
           "TEXT"}}},
        {"count",
         [](const StepCheck& c, const Json& e) {
             CheckObjectForm(c, e, {"count", "equals"});
             CheckCountEquals(c, e);
         },
         ExpectCount,
         {{R"(`{"expect": {"count": NAME, "equals": N}}`)",
           "N live objects (shown or hidden) carry that name; 0 asserts there is none (no "
           "duplicate rows)"}}},
    };
}

}  // namespace app

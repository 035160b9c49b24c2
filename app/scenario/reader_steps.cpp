// The reader's part of the vocabulary: taps, typing, touches, keys, turning the phone,
// sending the app away and back, and closing the in-app browser.
#include <map>

#include "app/scenario/object_lookup.h"
#include "app/scenario/vocabulary.h"
#include "engine/failure_boundary.h"
#include "engine/input.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"

namespace app {
namespace {

using Json = nlohmann::json;

// Reports a missing object as an error of the step, where ExpectedObject reports a failed
// expectation. The problem is already recorded when this returns nullptr, so callers just return.
engine::GameObject* ObjectOrError(StepContext& context, const std::string& name) {
    ObjectLookup found = FindObject(context.world.runtime.scenes(), name);
    if (!found.object)
        context.Error(found.problem);
    return found.object;
}

// The ways a tap can come to nothing are told apart: no such object is an error, an object without
// a button is unsupported, and a button that refuses the click is only noted.
void RunTap(StepContext& context) {
    const auto name = context.value().get<std::string>();
    engine::GameObject* object = ObjectOrError(context, name);
    if (!object)
        return;
    auto* button = object->GetComponent<engine::ui::Button>();
    if (!button) {
        context.Unsupported("'" + name +
                            "' has no button (3D pointer targets are not simulated yet)");
        return;
    }
    // Click() is called for its effect as well as its answer, so it must run exactly once per
    // step.
    if (!button->Click())
        context.Note("'" + name + "' is not interactable; the tap did nothing");
}

// The value is checked to be an object before its keys are looked at; the calls after the first
// depend on that.
void CheckType(const StepCheck& c) {
    c.Object(c.step(), "type");
    c.OnlyKeys(c.step().at("type"), {"field", "text"}, "type");
    c.String(c.step().at("type"), "field", "a string (an object name)");
    c.String(c.step().at("type"), "text");
}

void RunType(StepContext& context) {
    const auto name = context.value().at("field").get<std::string>();
    engine::GameObject* object = ObjectOrError(context, name);
    if (!object)
        return;
    // A missing input field is an error here, while a missing button in RunTap is reported as
    // unsupported.
    auto* field = object->GetComponent<engine::ui::InputField>();
    if (!field) {
        context.Error("'" + name + "' has no input field");
        return;
    }
    // The text goes in before the edit ends, so the edit ends with the new text in place.
    field->SetText(context.value().at("text").get<std::string>());
    field->EndEdit();
}

// Looks the operation up by its recorded name and not through an object, so unlike RunTap it needs
// no button and does not ask whether a control is interactable.
void RunCall(StepContext& context) {
    const auto name = context.value().get<std::string>();
    auto operations = FindOperations(context.world.runtime.scenes(), name);
    // This return also protects front() below, which is undefined on an empty vector.
    if (operations.empty()) {
        context.Error(NoOperation(context.world.runtime.scenes(), name));
        return;
    }
    // As a tap on its control: an exception ends the operation with one error line.
    engine::Guarded(name, "", operations.front());
}

// Position and phase are required, while finger and taps may be left out because RunTouches fills
// them in. An empty array is accepted and feeds no touch.
void CheckTouches(const StepCheck& c) {
    const Json& touches = c.Required(c.step(), "touches");
    if (!touches.is_array())
        c.WrongType("touches", "an array of touches", touches);
    for (const Json& touch : touches) {
        // Tested before the keys are read, so that an entry such as a bare number is reported as
        // the wrong type.
        if (!touch.is_object())
            c.WrongType("touches", "an array of objects", touch);
        c.OnlyKeys(touch, {"finger", "x", "y", "phase", "taps"}, "touches");
        c.Number(touch, "finger", Presence::Optional);
        c.Number(touch, "x");
        c.Number(touch, "y");
        c.OneOf(touch, "phase", {"began", "moved", "stationary", "ended", "canceled"});
        c.Number(touch, "taps", Presence::Optional);
    }
}

void RunTouches(StepContext& context) {
    // The keys must stay the same as the list in CheckTouches: a phase accepted there but absent
    // here would make at() throw while the scenario plays.
    static const std::map<std::string, engine::TouchPhase> phases = {
        {"began", engine::TouchPhase::Began},
        {"moved", engine::TouchPhase::Moved},
        {"stationary", engine::TouchPhase::Stationary},
        {"ended", engine::TouchPhase::Ended},
        {"canceled", engine::TouchPhase::Canceled}};
    for (const Json& given : context.value()) {
        engine::Touch touch;
        // A finger left out is 0, and taps left out are 1, so {"x": 10, "y": 20, "phase": "began"}
        // begins a touch of finger 0 with tap count 1.
        touch.fingerId = given.value("finger", 0);
        touch.position = {given.at("x").get<float>(), given.at("y").get<float>()};
        touch.phase = phases.at(given.at("phase").get<std::string>());
        touch.tapCount = given.value("taps", 1);
        // Touches are fed in the order of the array, so an entry for a finger's "began" should
        // stand before its "ended".
        context.world.runtime.input().FeedTouch(touch);
    }
}

void CheckOrientation(const StepCheck& c) {
    // These names have to match the keys of the map in RunOrientation, which is read with at().
    c.OneOf(c.step(), "orientation",
            {"Portrait", "PortraitUpsideDown", "LandscapeLeft", "LandscapeRight", "FaceUp",
             "FaceDown"});
}

void RunOrientation(StepContext& context) {
    using engine::DeviceOrientation;
    static const std::map<std::string, DeviceOrientation> orientations = {
        {"Portrait", DeviceOrientation::Portrait},
        {"PortraitUpsideDown", DeviceOrientation::PortraitUpsideDown},
        {"LandscapeLeft", DeviceOrientation::LandscapeLeft},
        {"LandscapeRight", DeviceOrientation::LandscapeRight},
        {"FaceUp", DeviceOrientation::FaceUp},
        {"FaceDown", DeviceOrientation::FaceDown}};
    const DeviceOrientation orientation = orientations.at(context.value().get<std::string>());
    // The orientation is written in two places, the simulated device and the runtime's input. Both
    // need it, or the two would disagree about how the phone is held.
    context.world.device.device.orientation = orientation;
    context.world.runtime.input().SetDeviceOrientation(orientation);
}

// A key press: `true` is the only value ({"back": true}).
void CheckPress(const StepCheck& c) {
    // Shared by "back" and "browser_close", so the kind is read from the step itself. Taking the
    // first key works because neither step has a second one, which CheckOnlyKeys looks at before
    // this runs.
    const std::string& kind = c.step().begin().key();
    // The type check comes first because get<bool>() throws on a value that is not a boolean.
    c.Bool(c.step(), kind);
    if (!c.step().at(kind).get<bool>())
        c.Fail("\"" + kind + "\" must be true");
}

// The key goes down now; the runner lets it up after the next frame. What the app did with it
// shows in the frame after (the transcript's "key" line, then the app's own lines).
void RunBack(StepContext& context) {
    // Only the press is fed here. Feeding the release as well would end the key before a frame had
    // seen it down.
    context.world.runtime.input().FeedKey(engine::KeyCode::Escape, true);
    context.recorder.Add("key", "back (down for one frame)", {{"key", "back"}});
}

void RunBrowserClose(StepContext& context) {
    auto& browser = context.world.device.browser;
    // Closing a browser that is not open is noted and leaves no "browser" record, so the
    // transcript tells a real close from a step that did nothing.
    if (!browser.IsOpen()) {
        context.Note("the in-app browser is not open; nothing to close");
        return;
    }
    browser.Close();
    context.recorder.Add("browser", "closed by the reader", {{"closed", true}});
}

}  // namespace

// Each entry pairs a check with a run function. The check runs while the scenario is parsed,
// before a step is played, which is why the run functions read their values without testing types.
// Whoever loosens a check has to look at the matching run function too.
std::vector<StepKind> ReaderSteps() {
    return {
        {"tap",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.String(c.step(), "tap", "a string (an object name)"); },
         RunTap,
         {{R"(`{"tap": OBJECT}`)",
           "clicks the object's button, as a finger would (nothing happens when it is not "
           "interactable; the transcript says so). An object without a button (a 3D model "
           "part) is reported `unsupported` until the engine has pointer targets; run its "
           "operation with `call` (`\"Object3DHandler.On3DPointerDown\"`)"}}},
        {"type",
         StepRole::AppRunning,
         CheckType,
         RunType,
         {{R"(`{"type": {"field": OBJECT, "text": TEXT}}`)",
           "sets the input field's text, then ends the edit"}}},
        {"call",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.String(c.step(), "call", "a string (\"Class.Operation\")"); },
         RunCall,
         {{R"(`{"call": "Class.Operation"}`)",
           "runs the operation bound to a control, as a tap on its control would"}}},
        {"touches",
         StepRole::AppRunning,
         CheckTouches,
         RunTouches,
         {{R"(`{"touches": [{"finger": 0, "x": 10, "y": 20, "phase": "began", "taps": 1}]}`)",
           "touches of the next frame; `phase`: `began`, `moved`, `stationary`, `ended`, "
           "`canceled`; a began or moved touch stays on until given as ended"}}},
        {"back",
         StepRole::AppRunning,
         CheckPress,
         RunBack,
         {{R"(`{"back": true}`)",
           "the back key, down for exactly one frame (the transcript's `key` line); what the "
           "app does with it shows from the next frame on"}}},
        {"browser_close",
         StepRole::AppRunning,
         CheckPress,
         RunBrowserClose,
         {{R"(`{"browser_close": true}`)",
           "the reader closes the in-app browser (its back button); the app notices when it "
           "next asks whether the browser is open"}}},
        {"orientation",
         StepRole::DeviceSetUp,
         CheckOrientation,
         RunOrientation,
         {{R"(`{"orientation": O}`)",
           "turns the device: `Portrait`, `PortraitUpsideDown`, `LandscapeLeft`, "
           "`LandscapeRight`, `FaceUp`, `FaceDown`"}}},
        {"pause",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.Bool(c.step(), "pause"); },
         [](StepContext& context) { context.world.runtime.SetPaused(context.value().get<bool>()); },
         {{R"(`{"pause": true}` / `{"pause": false}`)",
           "the app goes to the background / comes back"}}},
        {"focus",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.Bool(c.step(), "focus"); },
         [](StepContext& context) { context.world.runtime.SetFocus(context.value().get<bool>()); },
         {{R"(`{"focus": false}` / `{"focus": true}`)", "the app loses / regains focus"}}},
    };
}

}  // namespace app

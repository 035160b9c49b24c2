// The reader's actions and the phone's events a scenario can play: one function per step
// kind, each driving the simulated phone's service for it (platform/sim/).
#include <functional>
#include <map>
#include <stdexcept>

#include "app/object_lookup.h"
#include "app/step_context.h"
#include "engine/failure_boundary.h"
#include "engine/input.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "platform/ar_tracker.h"

namespace app {
namespace {

using Json = nlohmann::json;

// A name outside this table throws std::out_of_range from at(), before the caller has set a
// status.
platform::TargetStatus StatusNamed(const std::string& name) {
    static const std::map<std::string, platform::TargetStatus> statuses = {
        {"NO_POSE", platform::TargetStatus::NoPose},
        {"LIMITED", platform::TargetStatus::Limited},
        {"DETECTED", platform::TargetStatus::Detected},
        {"TRACKED", platform::TargetStatus::Tracked},
        {"EXTENDED_TRACKED", platform::TargetStatus::ExtendedTracked}};
    return statuses.at(name);
}

void Comment(StepContext& context) {
    context.Note(context.value().get<std::string>());
}

// The target is looked up first, so a step that names one the tracker does not know ends as a step
// error and its status is not even read.
void TargetStatus(StepContext& context) {
    const auto target = context.body().at("target").get<std::string>();
    auto& tracker = context.world.device.tracker;
    if (!tracker.FindTarget(target)) {
        context.Error("the tracker has no target '" + target + "' (no dataset brought it)");
        return;
    }
    tracker.SetStatus(target, StatusNamed(context.body().at("status").get<std::string>()));
}

// The target name is required, and a missing one throws. Metadata is optional: when it is absent,
// or null or another non-string, the result keeps its default.
void CloudResult(StepContext& context) {
    platform::CloudSearchResult result;
    result.target_name = context.value().at("target").get<std::string>();
    if (context.value().contains("metadata") && context.value().at("metadata").is_string())
        result.metadata = context.value().at("metadata").get<std::string>();
    context.world.device.tracker.RaiseCloudResult(result);
}

// The cloud template target the app last asked to track a result on ("TrackCloudResult X on T").
std::string LastCloudTemplate(const platform::SimArTracker& tracker) {
    const auto& calls = tracker.Calls();
    // Walks the calls from newest to oldest, so the latest request wins over earlier ones.
    // "TrackCloudResult Poster on Cloud" yields "Cloud": the separator is four characters long,
    // hence the + 4. An empty return tells the caller that no such call was found.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        const auto on = call->find(" on ");
        if (call->rfind("TrackCloudResult ", 0) == 0 && on != std::string::npos)
            return call->substr(on + 4);
    }
    return "";
}

// Takes only a status, because the target follows from the app's own last tracking call. The step
// therefore has to come after the app has reacted to a cloud result; before that it is reported as
// an error.
void CloudStatus(StepContext& context) {
    auto& tracker = context.world.device.tracker;
    const std::string template_target = LastCloudTemplate(tracker);
    if (template_target.empty()) {
        context.Error("the app has not tracked a cloud result yet");
        return;
    }
    if (!tracker.FindTarget(template_target))
        tracker.AddTarget({.name = template_target});  // the template target lives in the scene
    tracker.SetStatus(template_target, StatusNamed(context.value().get<std::string>()));
}

// Reports the lookup's problem itself, so a caller that gets null only has to return; a second
// report there would count one failure twice.
engine::GameObject* ObjectOrError(StepContext& context, const std::string& name) {
    ObjectLookup found = FindObject(context.world.runtime.scenes(), name);
    if (!found.object)
        context.Error(found.problem);
    return found.object;
}

// The outcomes are reported differently: a missing object is an error, an object without a button
// is an unsupported step, and a button that refuses the click leaves just a note.
void Tap(StepContext& context) {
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
    if (!button->Click())
        context.Note("'" + name + "' is not interactable; the tap did nothing");
}

void Type(StepContext& context) {
    const auto name = context.value().at("field").get<std::string>();
    engine::GameObject* object = ObjectOrError(context, name);
    if (!object)
        return;
    auto* field = object->GetComponent<engine::ui::InputField>();
    if (!field) {
        context.Error("'" + name + "' has no input field");
        return;
    }
    // The text goes in before the edit ends, as when a reader types and then leaves the field.
    // SetText replaces the field's text with the step's whole string, so a step gives the final
    // text and not single keys.
    field->SetText(context.value().at("text").get<std::string>());
    field->EndEdit();
}

void Orientation(StepContext& context) {
    using engine::DeviceOrientation;
    static const std::map<std::string, DeviceOrientation> orientations = {
        {"Portrait", DeviceOrientation::Portrait},
        {"PortraitUpsideDown", DeviceOrientation::PortraitUpsideDown},
        {"LandscapeLeft", DeviceOrientation::LandscapeLeft},
        {"LandscapeRight", DeviceOrientation::LandscapeRight},
        {"FaceUp", DeviceOrientation::FaceUp},
        {"FaceDown", DeviceOrientation::FaceDown}};
    const DeviceOrientation orientation = orientations.at(context.value().get<std::string>());
    // The orientation is held in two places, the simulated device and the engine's input. Both are
    // set in the same step so that no frame runs with the two disagreeing.
    context.world.device.device.orientation = orientation;
    context.world.runtime.input().SetDeviceOrientation(orientation);
}

// True pauses and false resumes, so a scenario needs two steps for a round trip, with a wait
// between them if frames should run meanwhile. A value that is not a boolean throws.
void Pause(StepContext& context) {
    context.world.runtime.SetPaused(context.value().get<bool>());
}

// Separate from pausing: this step changes the focus alone, and a scenario that wants both has to
// play both.
void Focus(StepContext& context) {
    context.world.runtime.SetFocus(context.value().get<bool>());
}

// The key goes down now; the runner lets it up after the next frame.
void Back(StepContext& context) {
    context.world.runtime.input().FeedKey(engine::KeyCode::Escape, true);
}

void PushToken(StepContext& context) {
    context.world.device.push.SendToken(context.value().get<std::string>());
}

void Push(StepContext& context) {
    platform::PushMessage message;
    message.sender = "sim";
    // Either key is enough to make a notification part, and the other then reads as empty text.
    // With neither, the message carries data only: {"data": {"id": "5"}} gives the single pair id
    // and 5 and no notification.
    if (context.value().contains("title") || context.value().contains("body")) {
        message.notification =
            platform::PushNotificationPart{context.value().value("title", std::string()),
                                           context.value().value("body", std::string())};
    }
    if (context.value().contains("data")) {
        // Data values have to be JSON strings; a bare number such as 5 throws, and the message is
        // not sent, since sending comes last.
        for (const auto& [key, value] : context.value().at("data").items())
            message.data.emplace_back(key, value.get<std::string>());
    }
    context.world.device.push.SendMessage(std::move(message));
}

void Launch(StepContext& context) {
    auto& extras = context.world.device.device.launch_extras;
    // Clearing first makes the step replace the extras instead of adding to them, so an empty
    // object leaves none.
    extras.clear();
    for (const auto& [key, value] : context.value().items())
        extras[key] = value.get<std::string>();
}

// Scripts for the simulated player mean nothing to the real one: such a step is refused.
void RefuseWithRealPlayer(const StepContext& context) {
    // Called first by each step that scripts the player, so the throw comes before any script is
    // set. It passes through RunDeviceStep, which does not catch it.
    if (context.world.real_video) {
        throw std::runtime_error(
            "video steps script the simulated video player; this run decodes its videos for "
            "real (settings video_player \"ffmpeg\")");
    }
}

void Video(StepContext& context) {
    RefuseWithRealPlayer(context);
    const Json& video = context.value();
    platform::VideoScript script;
    script.ready_after = video.value("ready_after", 0.5);
    // A missing "ends_after" and an explicit null mean the same here: the script keeps its
    // default. The null test is needed because get<double>() throws on null.
    if (video.contains("ends_after") && !video.at("ends_after").is_null())
        script.ends_after = video.at("ends_after").get<double>();
    context.world.device.video.Script(video.at("url").get<std::string>(), script);
}

// The value is the bare URL and not an object as in the video step, since there are no times to
// give.
void NeverLoads(StepContext& context) {
    RefuseWithRealPlayer(context);
    context.world.device.video.Script(context.value().get<std::string>(),
                                      platform::VideoScript::NeverLoads());
}

void Floor(StepContext& context) {
    const Json& floor = context.value();
    auto& plane = context.world.device.ground_plane;
    platform::HitResult hit;
    // Without a position the hit keeps its default pose. A given position needs three numbers, as
    // in [0, 0, 1.5].
    if (floor.contains("position")) {
        const Json& at = floor.at("position");
        hit.pose.position = {at[0].get<float>(), at[1].get<float>(), at[2].get<float>()};
    }
    // Without "tap": true the step is an automatic hit, and "miss" is not read at all.
    if (!floor.value("tap", false)) {
        plane.RaiseAutomaticHit(hit);
        return;
    }
    // A null pointer stands for a tap that met no floor. Otherwise the pointer leads to a local,
    // valid only for the length of this call.
    plane.RaiseTap(floor.value("miss", false) ? nullptr : &hit);
}

void Touches(StepContext& context) {
    static const std::map<std::string, engine::TouchPhase> phases = {
        {"began", engine::TouchPhase::Began},
        {"moved", engine::TouchPhase::Moved},
        {"stationary", engine::TouchPhase::Stationary},
        {"ended", engine::TouchPhase::Ended},
        {"canceled", engine::TouchPhase::Canceled}};
    // All the touches of one step are fed before the next frame runs, so a two-finger gesture
    // lists both fingers in one step, with different "finger" numbers. Position and phase are
    // required; a bad entry throws after the ones before it have already been fed.
    for (const Json& given : context.value()) {
        engine::Touch touch;
        touch.fingerId = given.value("finger", 0);
        touch.position = {given.at("x").get<float>(), given.at("y").get<float>()};
        touch.phase = phases.at(given.at("phase").get<std::string>());
        touch.tapCount = given.value("taps", 1);
        context.world.runtime.input().FeedTouch(touch);
    }
}

void Network(StepContext& context) {
    static const std::map<std::string, platform::ReachabilityStatus> networks = {
        {"online", platform::ReachabilityStatus::Reachable},
        {"offline", platform::ReachabilityStatus::NotReachable},
        {"walled", platform::ReachabilityStatus::WalledGarden}};
    // Looked up before either branch, so an unknown name throws and leaves the network as it was.
    const platform::ReachabilityStatus network = networks.at(context.value().get<std::string>());
    // Against real servers the real probe is pointed at an address that answers that way.
    if (context.world.network)
        context.world.network->Set(network);
    else
        context.world.device.reachability.SetNetwork(network);
}

void Location(StepContext& context) {
    static const std::map<std::string, platform::LocationStatus> statuses = {
        {"running", platform::LocationStatus::Running},
        {"failed", platform::LocationStatus::Failed},
        {"initializing", platform::LocationStatus::Initializing}};
    const Json& location = context.value();
    // Coordinates left out read as 0, and "after" likewise, so {"status": "failed"} is a complete
    // step. Only the status is required.
    platform::LocationReading reading{location.value("lat", 0.0f), location.value("long", 0.0f)};
    context.world.device.location.Script(statuses.at(location.at("status").get<std::string>()),
                                         reading, location.value("after", 0.0));
}

void Call(StepContext& context) {
    const auto name = context.value().get<std::string>();
    // Several controls may bind the same operation name; the step runs just the first one found.
    // The empty test has to stay ahead of front(), which needs at least one element.
    auto operations = FindOperations(context.world.runtime.scenes(), name);
    if (operations.empty()) {
        context.Error("no operation '" + name + "' is bound in the loaded scenes");
        return;
    }
    // As a tap on its control: an exception ends the operation with one error line.
    engine::Guarded(name, "", operations.front());
}

using StepAction = void (*)(StepContext&);

// Built on the first call and shared afterwards. The keys have to equal the step kinds letter for
// letter. The entries are plain function pointers, so an action gets all it works on through the
// context.
const std::map<std::string, StepAction>& Actions() {
    static const std::map<std::string, StepAction> actions = {{"comment", Comment},
                                                              {"target", TargetStatus},
                                                              {"cloud", CloudResult},
                                                              {"cloud_status", CloudStatus},
                                                              {"tap", Tap},
                                                              {"type", Type},
                                                              {"orientation", Orientation},
                                                              {"pause", Pause},
                                                              {"focus", Focus},
                                                              {"back", Back},
                                                              {"push_token", PushToken},
                                                              {"push", Push},
                                                              {"launch", Launch},
                                                              {"video", Video},
                                                              {"never_loads", NeverLoads},
                                                              {"floor", Floor},
                                                              {"touches", Touches},
                                                              {"network", Network},
                                                              {"location", Location},
                                                              {"call", Call}};
    return actions;
}

}  // namespace

// Finds the action by the step's kind and runs it at once, between frames; the app's routines see
// the effect when frames run again. An unknown kind is reported as unsupported and does not throw.
// Exceptions from an action, such as a missing key, a wrong JSON type or an unknown status name,
// go on to the caller.
void RunDeviceStep(StepContext& context) {
    auto action = Actions().find(context.step.kind);
    if (action == Actions().end()) {
        context.Unsupported("no action for this step kind");
        return;
    }
    action->second(context);
}

}  // namespace app

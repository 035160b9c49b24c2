// The steps of the tracker's part of the vocabulary: what the camera sees of printed pages
// (device-database targets, cloud results) and of the floor.
#include <map>

#include "app/scenario/vocabulary.h"
#include "platform/ar_tracker.h"
#include "platform/host/host_camera_feeds.h"

namespace app {
namespace {

using Json = nlohmann::json;

// Turns a status name from the scenario into the tracker's value. at() throws std::out_of_range
// for a name the map lacks, so each name the step checks accept needs an entry here.
platform::TargetStatus StatusNamed(const std::string& name) {
    static const std::map<std::string, platform::TargetStatus> statuses = {
        {"NO_POSE", platform::TargetStatus::NoPose},
        {"LIMITED", platform::TargetStatus::Limited},
        {"DETECTED", platform::TargetStatus::Detected},
        {"TRACKED", platform::TargetStatus::Tracked},
        {"EXTENDED_TRACKED", platform::TargetStatus::ExtendedTracked}};
    return statuses.at(name);
}

// Both keys sit side by side in the step itself, not in a nested object, so both are looked up in
// step().
void CheckTarget(const StepCheck& c) {
    c.String(c.step(), "target", "a string (a target name)");
    c.OneOf(c.step(), "status", {LUMORA_STATUSES});
}

// While a camera feed runs, the tracker sees its frames: a scripted status or cloud result
// would contradict what the camera shows.
bool RefusedWhileCameraRuns(StepContext& context) {
    // A run without a vision tracker, or with one that has no feed, leaves the scripted steps free
    // to act.
    if (!context.world.vision || !context.world.vision->HasFeed())
        return false;
    context.Error("a camera feed is running: the tracker reports what its frames show, so \"" +
                  context.step.kind +
                  "\" steps are refused until {\"camera\": {\"source\": \"\"}}");
    // True means the step error is already recorded, so the caller just returns; reporting again
    // would count the step twice.
    return true;
}

void RunTarget(StepContext& context) {
    if (RefusedWhileCameraRuns(context))
        return;
    const auto target = context.body().at("target").get<std::string>();
    auto& tracker = context.world.device.tracker;
    // A name the tracker does not know is a step error here and is not added, so a misspelt target
    // or a dataset that never loaded shows up in the run's result.
    if (!tracker.FindTarget(target)) {
        context.Error("the tracker has no target '" + target + "' (no dataset brought it)");
        return;
    }
    tracker.SetStatus(target, StatusNamed(context.body().at("status").get<std::string>()));
}

// The order matters: "cloud" must be known to be an object before its keys are walked and its
// members read.
void CheckCloud(const StepCheck& c) {
    c.Object(c.step(), "cloud");
    const Json& cloud = c.step().at("cloud");
    c.OnlyKeys(cloud, {"target", "metadata"}, "cloud");
    c.String(cloud, "target");
    // A null `metadata` counts as left out, so only another value has to be a string.
    if (cloud.contains("metadata") && !cloud.at("metadata").is_null())
        c.String(cloud, "metadata", "a string or null");
}

void RunCloud(StepContext& context) {
    if (RefusedWhileCameraRuns(context))
        return;
    platform::CloudSearchResult result;
    result.target_name = context.value().at("target").get<std::string>();
    // is_string() is false for null, so a null and an absent `metadata` both leave the result's
    // field as it was constructed.
    if (context.value().contains("metadata") && context.value().at("metadata").is_string())
        result.metadata = context.value().at("metadata").get<std::string>();
    context.world.device.tracker.RaiseCloudResult(result);
}

// The step names no target: it acts on the template target the recorder noted last, and is an
// error while there is none.
void RunCloudStatus(StepContext& context) {
    auto& tracker = context.world.device.tracker;
    const std::string template_target = context.recorder.LastCloudTemplate();
    if (template_target.empty()) {
        context.Error("the app has not tracked a cloud result yet");
        return;
    }
    // The target has to be in the tracker before its status is set. A later step for the same
    // template finds it there and does not add it twice.
    if (!tracker.FindTarget(template_target))
        tracker.AddTarget({.name = template_target});  // the template target lives in the scene
    tracker.SetStatus(template_target, StatusNamed(context.value().get<std::string>()));
}

void CheckCamera(const StepCheck& c) {
    c.Object(c.step(), "camera");
    const Json& camera = c.step().at("camera");
    c.OnlyKeys(camera, {"source", "fps", "loop"}, "camera");
    c.String(camera, "source", "a string (\"file:PATH\", \"folder:PATH\", \"v4l2:PATH\" or \"\")");
    c.Number(camera, "fps", Presence::Optional);
    c.Bool(camera, "loop", Presence::Optional);
}

// Frame k of the source is shown at this step's time + k / fps; "" stops the feed.
void RunCamera(StepContext& context) {
    const Json& camera = context.value();
    const std::string source = camera.at("source").get<std::string>();
    // This comes before the source is looked at, so even the "" that stops a feed is an error in a
    // run without the vision tracker.
    if (!context.world.vision) {
        context.Error("the vision tracker was not set up for this run");
        return;
    }
    if (source.empty()) {
        context.world.DetachCamera();
        context.Note("camera off");
        return;
    }
    std::string error;
    auto feed = platform::MakeHostCameraFeed(source, error);
    // Making and opening the feed share `error`, so the message comes from whichever failed.
    // Returning here leaves the world's current camera untouched, because AttachCamera is reached
    // only with an open feed.
    if (!feed || !feed->Open(error)) {
        context.Error("camera: " + error);
        return;
    }
    // The feed is moved into the world, so `feed` must not be used below. Time counts from this
    // step: at 30 fps, a step at 2.0 s shows frame 15 at 2.5 s. An absent `fps` is passed as 0,
    // which stands for the source's own rate.
    context.world.AttachCamera(std::move(feed), {.start = context.world.runtime.time().Now(),
                                                 .fps = camera.value("fps", 0.0),
                                                 .loop = camera.value("loop", false),
                                                 .wait_for_detection = true});
    context.Note("camera " + source);
}

// An empty "floor" object passes, since every key is optional; RunFloor then shows the floor at
// the default pose.
void CheckFloor(const StepCheck& c) {
    c.Object(c.step(), "floor");
    const Json& floor = c.step().at("floor");
    c.OnlyKeys(floor, {"position", "tap", "miss", "lost"}, "floor");
    c.Bool(floor, "tap", Presence::Optional);
    c.Bool(floor, "miss", Presence::Optional);
    c.Bool(floor, "lost", Presence::Optional);
    c.Numbers(floor, "position", 3, Presence::Optional);
    // value() throws a JSON type error on a non-boolean, so "lost" is checked as one above. The
    // size counts "lost" itself: {"lost": true} has size 1 and passes, {"lost": true, "tap": true}
    // has 2 and fails. With "lost" false, other keys may stand beside it.
    if (floor.value("lost", false) && floor.size() > 1)
        c.Fail("\"lost\" stands alone in \"floor\"");
}

// Without a "position" the pose stays as constructed. Indexing 0 to 2 relies on CheckFloor having
// required exactly three numbers.
platform::Pose PoseOf(const Json& floor) {
    platform::Pose pose;
    if (floor.contains("position")) {
        const Json& at = floor.at("position");
        pose.position = {at[0].get<float>(), at[1].get<float>(), at[2].get<float>()};
    }
    return pose;
}

// As the real session does, the ground plane raises the hits from its pump, inside the frame:
// a floor in view gives automatic hits every frame while the plane finder looks for them.
void RunFloor(StepContext& context) {
    const Json& floor = context.value();
    auto& plane = context.world.device.ground_plane;
    // The cases go from the most exclusive down: "lost" hides the floor and ends the step, no
    // "tap" brings the floor into view, and what remains is a tap.
    if (floor.value("lost", false)) {
        plane.HideFloor();
        return;
    }
    if (!floor.value("tap", false)) {
        plane.ShowFloor(PoseOf(floor));
        return;
    }
    // A miss is passed as an empty optional, so a "position" given along with it is not read.
    if (floor.value("miss", false))
        plane.TapFloor(std::nullopt);
    else
        plane.TapFloor(PoseOf(floor));
}

}  // namespace

// Each entry pairs a check with the function that plays the step. The run functions read keys with
// at() and get() and do not test types again, so a key added to one must be covered by its check
// too. `target` alone lists a further key, "status", because its step has a second key at the top
// level; the other kinds keep everything under their own name.
std::vector<StepKind> TrackerSteps() {
    return {
        {"target",
         StepRole::AppRunning,
         CheckTarget,
         RunTarget,
         {{R"(`{"target": NAME, "status": S}`)",
           "a device-database target's status changes to S (the tracker must know the target: "
           "its dataset was loaded)"}},
         {"status"}},
        {"cloud",
         StepRole::AppRunning,
         CheckCloud,
         RunCloud,
         {{R"(`{"cloud": {"target": NAME, "metadata": TEXT}}`)",
           "the cloud recogniser returns a search result; `metadata` may be `null` or left "
           "out"}}},
        {"cloud_status",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.OneOf(c.step(), "cloud_status", {LUMORA_STATUSES}); },
         RunCloudStatus,
         {{R"(`{"cloud_status": S}`)",
           "the cloud result the app tracks last (on its template target) changes to S"}}},
        {"camera",
         StepRole::AppRunning,
         CheckCamera,
         RunCamera,
         {{R"(`{"camera": {"source": "file:PATH", "fps": 30, "loop": false}}`)",
           "the vision tracker watches a camera source (`file:` a video, `folder:` numbered "
           "pictures, `v4l2:` a webcam; a relative path is read from the scenario file's "
           "folder): frame k is shown at this step's time + k / fps (no "
           "`fps`: the file's own rate) and each frame waits for detection, so a run repeats. "
           "The transcript gets a `pose` event at every status change; `lumora run --poses "
           "FILE` writes a JSON line per frame. While the feed runs, `target` and `cloud` steps "
           "are refused; `{\"source\": \"\"}` stops it"}}},
        {"floor",
         StepRole::AppRunning,
         CheckFloor,
         RunFloor,
         {{R"(`{"floor": {"position": [x, y, z]}}`)",
           "the floor comes into view with that point under the centre of the screen: from "
           "the next frame on, the ground plane raises an automatic hit there in every frame "
           "while its plane finder looks for one"},
          {R"(`{"floor": {"lost": true}}`)", "the floor goes out of view: no more automatic hits"},
          {R"(`{"floor": {"tap": true, "position": [x, y, z]}}`)",
           "the reader taps the floor there (the hit comes in the next frame); `\"miss\": true` "
           "taps where there is no floor"}}},
    };
}

}  // namespace app

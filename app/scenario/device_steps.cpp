// The phone's part of the vocabulary: what its services do (launch extras, network, location,
// video player, push service, social login) and what the device can do (plane tracking).
#include <map>
#include <stdexcept>

#include "app/scenario/vocabulary.h"

namespace app {
namespace {

using Json = nlohmann::json;

// Replaces the whole set of extras instead of merging, so a second launch step drops the keys of
// the first. The values are read as strings, which the check of the "launch" entry in DeviceSteps
// has to ensure.
void RunLaunch(StepContext& context) {
    auto& extras = context.world.device.device.launch_extras;
    extras.clear();
    for (const auto& [key, value] : context.value().items())
        extras[key] = value.get<std::string>();
}

// The words in this map must stay the same as those in the "network" entry's OneOf list: a word
// accepted there but absent here would make at() throw in the middle of a run.
void RunNetwork(StepContext& context) {
    static const std::map<std::string, platform::ReachabilityStatus> networks = {
        {"online", platform::ReachabilityStatus::Reachable},
        {"offline", platform::ReachabilityStatus::NotReachable},
        {"walled", platform::ReachabilityStatus::WalledGarden}};
    const platform::ReachabilityStatus network = networks.at(context.value().get<std::string>());
    // Against real servers the real probe is pointed at an address that answers that way.
    if (context.world.network)
        context.world.network->Set(network);
    else
        context.world.device.reachability.SetNetwork(network);
}

void CheckLocation(const StepCheck& c) {
    // The value has to be known as an object before the calls below look up keys in it.
    c.Object(c.step(), "location");
    const Json& location = c.step().at("location");
    c.OnlyKeys(location, {"status", "lat", "long", "after"}, "location");
    c.OneOf(location, "status", {"running", "failed", "initializing", "stopped"});
    c.Number(location, "after", Presence::Optional);
    // Coordinates go through SignedNumber because southern latitudes and western longitudes are
    // negative.
    c.SignedNumber(location, "lat", Presence::Optional);
    c.SignedNumber(location, "long", Presence::Optional);
}

// Turns the status word into its enum and hands the location service one script. The keys of the
// map must match the list in CheckLocation, since at() throws for a word it does not hold.
void RunLocation(StepContext& context) {
    static const std::map<std::string, platform::LocationStatus> statuses = {
        {"running", platform::LocationStatus::Running},
        {"failed", platform::LocationStatus::Failed},
        {"initializing", platform::LocationStatus::Initializing},
        {"stopped", platform::LocationStatus::Stopped}};
    const Json& location = context.value();
    // The type of the default decides the type that value() returns, so 0.0f reads a float here
    // while 0.0 reads "after" as a double. A missing coordinate counts as 0.
    platform::LocationReading reading{location.value("lat", 0.0f), location.value("long", 0.0f)};
    context.world.device.location.Script(statuses.at(location.at("status").get<std::string>()),
                                         reading, location.value("after", 0.0));
}

void CheckVideo(const StepCheck& c) {
    c.Object(c.step(), "video");
    const Json& video = c.step().at("video");
    c.OnlyKeys(video, {"url", "ready_after", "ends_after"}, "video");
    c.String(video, "url");
    c.Number(video, "ready_after", Presence::Optional);
    // Null is allowed because it is a way to write "never ends"; RunVideo treats it like an absent
    // key.
    c.Number(video, "ends_after", Presence::Optional, Nulls::Allowed);
}

// Scripts for the simulated player mean nothing to the real one: such a step is refused.
void RefuseWithRealPlayer(const StepContext& context) {
    // This is tested when the step runs, because it depends on the world of the run, while the
    // checks in this table look at the step's JSON alone.
    if (context.world.real_video) {
        throw std::runtime_error(
            "video steps script the simulated video player; this run decodes its videos for "
            "real (settings video_player \"ffmpeg\")");
    }
}

// Builds the script for one URL, starting from VideoScript's own defaults, after making sure that
// the simulated player is the one in use.
void RunVideo(StepContext& context) {
    RefuseWithRealPlayer(context);
    const Json& video = context.value();
    platform::VideoScript script;
    script.ready_after = video.value("ready_after", 0.5);
    // A plain value() call would not do here: it falls back to its default for an absent key only
    // and throws when the key holds null. Both cases leave ends_after as VideoScript sets it.
    if (video.contains("ends_after") && !video.at("ends_after").is_null())
        script.ends_after = video.at("ends_after").get<double>();
    context.world.device.video.Script(video.at("url").get<std::string>(), script);
}

// Each key is optional, so an empty object passes; RunPush then sends a message with neither
// notification nor data.
void CheckPush(const StepCheck& c) {
    c.Object(c.step(), "push");
    const Json& push = c.step().at("push");
    c.OnlyKeys(push, {"title", "body", "data"}, "push");
    c.String(push, "title", "a string", Presence::Optional);
    c.String(push, "body", "a string", Presence::Optional);
    c.StringMap(push, "data", Presence::Optional);
}

void RunPush(StepContext& context) {
    platform::PushMessage message;
    message.sender = "sim";
    // The notification part is created only when a title or a body is given, so a message with
    // "data" alone arrives without one. If just one of the two is given, the other becomes an
    // empty string.
    if (context.value().contains("title") || context.value().contains("body")) {
        message.notification =
            platform::PushNotificationPart{context.value().value("title", std::string()),
                                           context.value().value("body", std::string())};
    }
    if (context.value().contains("data")) {
        // nlohmann::json keeps object keys sorted, so the pairs are appended in key order and not
        // in the order the scenario lists them: "b" before "a" in the file arrives as "a", "b".
        for (const auto& [key, value] : context.value().at("data").items())
            message.data.emplace_back(key, value.get<std::string>());
    }
    context.world.device.push.SendMessage(std::move(message));
}

void CheckDevice(const StepCheck& c) {
    c.Object(c.step(), "device");
    const Json& device = c.step().at("device");
    c.OnlyKeys(device, {"plane_tracking", "device_pose_tracking"}, "device");
    c.Bool(device, "plane_tracking", Presence::Optional);
    c.Bool(device, "device_pose_tracking", Presence::Optional);
}

void RunDevice(StepContext& context) {
    auto& plane = context.world.device.ground_plane;
    // The current flag serves as the default, so a key that is left out changes nothing. A step
    // with "plane_tracking": false followed by one with "device_pose_tracking": false leaves both
    // off.
    plane.has_plane_tracker = context.value().value("plane_tracking", plane.has_plane_tracker);
    plane.has_device_pose_tracker =
        context.value().value("device_pose_tracking", plane.has_device_pose_tracker);
}

void CheckSocialProfile(const StepCheck& c) {
    c.Object(c.step(), "social_profile");
    const Json& profile = c.step().at("social_profile");
    c.OnlyKeys(profile, {"name", "email", "login"}, "social_profile");
    c.String(profile, "name", "a string", Presence::Optional);
    // Null skips the string check because it means a profile without an e-mail, as does an absent
    // key. RunSocialProfile tests for a string again before it copies the address.
    if (profile.contains("email") && !profile.at("email").is_null())
        c.String(profile, "email", "a string or null");
    if (profile.contains("login"))
        c.OneOf(profile, "login", {"granted", "cancelled"});
}

// What the social network answers to the app's login and profile query from now on.
void RunSocialProfile(StepContext& context) {
    // Both answers are rebuilt from this step alone, unlike in RunDevice: keys left out return to
    // their defaults. After a "cancelled" step, a step that gives only a name makes the login
    // succeed again.
    const Json& given = context.value();
    auto& social = context.world.device.social_login;
    const bool cancelled = given.value("login", std::string("granted")) == "cancelled";
    // Exactly one of the two fields is filled: the error text for a cancelled login, the token
    // JSON for a granted one.
    social.login_result = cancelled
                              ? platform::SocialLoginResult{"", "cancelled"}
                              : platform::SocialLoginResult{R"({"access_token":"sim-token"})", ""};
    const std::string name = given.value("name", std::string("Ann Lee"));
    // The name is split at its first space: "One Two Three" gives "One" and "Two Three". Without a
    // space, find() returns npos, so substr(0, npos) takes the whole name as first name and the
    // last name stays empty.
    const auto space = name.find(' ');
    Json profile = {{"id", "1"},
                    {"name", name},
                    {"first_name", name.substr(0, space)},
                    {"last_name", space == std::string::npos ? "" : name.substr(space + 1)}};
    // Without an address the "email" key is left out of the profile altogether instead of being
    // written as null.
    if (given.contains("email") && given.at("email").is_string())
        profile["email"] = given.at("email");
    // The profile answer is set even when the login is cancelled; the two results are independent
    // of each other.
    social.graph_result = {profile.dump(), ""};
}

}  // namespace

// The table that ties each step kind to its role, its check, its run function and its row of
// documentation. A run function reads keys without testing their types again, so it depends on the
// check in the same entry, and a key added to one must be added to the other. "push" is the one
// entry that needs the app to be running; the others set up the device.
std::vector<StepKind> DeviceSteps() {
    return {
        {"launch",
         StepRole::DeviceSetUp,
         [](const StepCheck& c) { c.StringMap(c.step(), "launch"); },
         RunLaunch,
         {{R"(`{"launch": {"key": "value"}}`)",
           "the launch extras the app reads (as when opened from a notification)"}}},
        {"device",
         StepRole::DeviceSetUp,
         CheckDevice,
         RunDevice,
         {{R"(`{"device": {"plane_tracking": false}}`)",
           "what the phone's AR can do: `plane_tracking`, `device_pose_tracking` (both "
           "`true` unless a step says otherwise)"}}},
        {"network",
         StepRole::DeviceSetUp,
         [](const StepCheck& c) {
             // These words are the keys of the map in RunNetwork.
             c.OneOf(c.step(), "network", {"online", "offline", "walled"});
         },
         RunNetwork,
         {{R"(`{"network": "online" \| "offline" \| "walled"}`)",
           "what the connectivity probe finds from its next probe on, for the rest of the run "
           "or until the next `network` step (see \"The connectivity probe\" below; the app's "
           "own requests still reach the server: the real web client has no switch for "
           "this)"}}},
        {"location",
         StepRole::DeviceSetUp,
         CheckLocation,
         RunLocation,
         {{R"(`{"location": {"status": "running" \| "failed" \| "initializing" \| "stopped", "lat": x, "long": y, "after": s}}`)",
           "what the location service turns into `after` s (default 0) after the app starts "
           "it"}}},
        {"video",
         StepRole::DeviceSetUp,
         CheckVideo,
         RunVideo,
         {{R"(`{"video": {"url": URL, "ready_after": s, "ends_after": s}}`)",
           "when the app loads URL, the player is ready (and shows its first frame) "
           "`ready_after` s later (default 0.5) and ends `ends_after` s after that while it "
           "plays (`null` or absent: never ends); an error with settings `video_player` "
           "\"ffmpeg\" (the real player plays the file itself)"}}},
        {"never_loads",
         StepRole::DeviceSetUp,
         [](const StepCheck& c) { c.String(c.step(), "never_loads", "a string (a URL)"); },
         [](StepContext& context) {
             // This step also scripts the simulated player, so it needs the same refusal as
             // "video", before anything is scripted.
             RefuseWithRealPlayer(context);
             context.world.device.video.Script(context.value().get<std::string>(),
                                               platform::VideoScript::NeverLoads());
         },
         {{R"(`{"never_loads": URL}`)", "loading URL never gets ready"}}},
        {"push_token",
         StepRole::DeviceSetUp,
         [](const StepCheck& c) { c.String(c.step(), "push_token"); },
         [](StepContext& context) {
             context.world.device.push.SendToken(context.value().get<std::string>());
         },
         {{R"(`{"push_token": TEXT}`)",
           "the push service hands the app its device token (next frame; given before the app "
           "starts, it waits until the app listens for tokens, as the real service does)"}}},
        {"push",
         StepRole::AppRunning,
         CheckPush,
         RunPush,
         {{R"(`{"push": {"title": T, "body": B, "data": {"k": "v"}}}`)",
           "a push message arrives while the app runs (next frame); all keys optional"}}},
        {"social_profile",
         StepRole::DeviceSetUp,
         CheckSocialProfile,
         RunSocialProfile,
         {{R"(`{"social_profile": {"name": N, "email": E, "login": "granted" \| "cancelled"}}`)",
           "what the social network answers the app's log-in (default `granted`) and profile "
           "query from then on; `email` `null` or absent: a profile without an e-mail"}}},
    };
}

}  // namespace app

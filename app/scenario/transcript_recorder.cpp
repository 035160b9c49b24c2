/*
 * Turns what a running app does into transcript events by two routes. Web, log, preference and
 * world callbacks come in as things happen and are written at once, except completed web requests,
 * which wait in pending_replies_ for FlushReplies. The simulated phone's records are read when
 * Poll is called, which then empties them. Both routes end in Add, which stamps the current
 * virtual time, so a held reply or a polled call carries the time it was written, not the time it
 * happened. On the way, the indexes and triggers_ take what expectations ask for later.
 */
#include "app/scenario/transcript_recorder.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/text.h"

namespace app {
namespace {

const char* LevelName(engine::LogLevel level) {
    switch (level) {
        case engine::LogLevel::Info:
            return "info";
        case engine::LogLevel::Warning:
            return "warning";
        case engine::LogLevel::Error:
            return "error";
    }
    return "info";
}

// An array of pairs, not an object keyed by name: a name sent twice keeps both values, in order,
// as in [["id","1"],["id","2"]]. Starting from array() matters, since push_back on an object would
// take such a pair as a key and its value.
nlohmann::json FormFields(const platform::NameValues& form) {
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& [name, value] : form)
        fields.push_back({name, value});
    return fields;
}

std::string PrefsText(const engine::PrefsWrite& write) {
    switch (write.kind) {
        case engine::PrefsWrite::Kind::SetString:
            return write.key + " = \"" + write.ShownValue() + "\"";
        case engine::PrefsWrite::Kind::SetInt:
            return write.key + " = " + write.ShownValue();
        case engine::PrefsWrite::Kind::Delete:
            return "delete " + write.key;
        case engine::PrefsWrite::Kind::DeleteAll:
            return "delete all";
    }
    return write.key;
}

}  // namespace

// The callbacks capture `this`, so the recorder must stay where it is while attached. The world
// and the web client must outlive it, because the destructor still calls both.
TranscriptRecorder::TranscriptRecorder(AppWorld& world, platform::Web& web, Transcript& transcript)
    : world_(world), web_(web), transcript_(transcript), data_dir_(world.DataDir().string()) {
    web_observer_ =
        web_.AddObserver([this](const platform::WebEvent& event) { OnWebEvent(event); });
    log_sink_ = engine::AddLogSink([this](const engine::LogLine& line) {
        log_lines_.Add(line.text);
        Add("log", line.text, {{"level", LevelName(line.level)}});
    });
    prefs_observer_ = world_.prefs.AddObserver([this](const engine::PrefsWrite& write) {
        Add("pref", PrefsText(write), {{"key", write.key}, {"value", write.ShownValue()}});
    });
    ListenToWorld();
}

TranscriptRecorder::~TranscriptRecorder() {
    web_.RemoveObserver(web_observer_);
    engine::RemoveLogSink(log_sink_);
    world_.prefs.RemoveObserver(prefs_observer_);
}

double TranscriptRecorder::Now() const {
    return world_.runtime.time().Now();
}

void TranscriptRecorder::Add(std::string kind, std::string text, nlohmann::json fields) {
    transcript_.Add(Now(), std::move(kind), WithoutDataDir(std::move(text)), std::move(fields));
}

std::string TranscriptRecorder::WithoutDataDir(std::string text) const {
    engine::ReplaceAll(text, data_dir_, "<data>");
    return text;
}

void TranscriptRecorder::OnWebEvent(const platform::WebEvent& event) {
    if (event.kind == platform::WebEvent::Kind::Completed) {
        // Copied, because the caller's event is only borrowed here and gets written at a later
        // flush.
        pending_replies_.push_back(event);
        return;
    }
    requests_.Add(event.url);
    nlohmann::json fields = {{"id", event.id},
                             {"method", event.method == platform::WebMethod::Get ? "GET" : "POST"},
                             {"url", event.url}};
    if (!event.form.empty())
        fields["form"] = FormFields(event.form);
    if (!event.download_to.empty())
        fields["download"] = true;
    Add("request", event.Describe(), std::move(fields));
}

void TranscriptRecorder::FlushReplies() {
    // The member is emptied before anything is written, so a reply landing meanwhile waits for the
    // next flush instead of changing the vector being walked. If request 7 lands before request 5,
    // they are still written 5, 7.
    auto replies = std::move(pending_replies_);
    pending_replies_.clear();
    std::stable_sort(replies.begin(), replies.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const auto& reply : replies)
        WriteReply(reply);
}

void TranscriptRecorder::WriteReply(const platform::WebEvent& event) {
    // A 302 is no failure, a 404 is; a failed transport counts whatever the status says.
    const bool failed = event.transport_failed || event.status >= 400;
    std::string text = event.Describe();
    if (text.rfind("reply ", 0) == 0)
        text.erase(0, 6);
    Add("reply", text,
        {{"id", event.id}, {"status", event.status}, {"failed", failed}, {"url", event.url}});
    if (!event.download_to.empty() && !failed)
        Add("download", "100% " + event.url, {{"percent", 100}, {"url", event.url}});
}

void TranscriptRecorder::ListenToWorld() {
    auto& events = world_.runtime.events();
    world_listeners_.push_back(
        events.OnActiveChanged([this](engine::GameObject& object, bool active) {
            Add(active ? "shown" : "hidden", object.name(), {{"object", object.name()}});
        }));
    world_listeners_.push_back(
        events.OnTextSet([this](engine::GameObject& object, std::string_view text) {
            Add("text", object.name() + " = \"" + std::string(text) + "\"",
                {{"object", object.name()}, {"value", std::string(text)}});
        }));
    world_listeners_.push_back(
        events.OnTriggerFired([this](engine::GameObject& object, std::string_view trigger) {
            // One set per object name: a trigger fired ten times gives ten events but a single
            // entry, and objects sharing a name share the set.
            triggers_[object.name()].insert(std::string(trigger));
            Add("trigger", object.name() + " " + std::string(trigger),
                {{"object", object.name()}, {"trigger", std::string(trigger)}});
        }));
    world_listeners_.push_back(
        events.OnSceneLoaded([this](std::string_view scene, engine::LoadSceneMode mode) {
            const bool single = mode == engine::LoadSceneMode::Single;
            Add("scene", "loaded " + std::string(scene) + (single ? "" : " (additive)"),
                {{"scene", std::string(scene)}, {"loaded", true}});
        }));
    world_listeners_.push_back(events.OnSceneUnloaded([this](std::string_view scene) {
        Add("scene", "unloaded " + std::string(scene),
            {{"scene", std::string(scene)}, {"loaded", false}});
    }));
}

std::vector<std::string> TranscriptRecorder::TriggersOn(const std::string& object) const {
    auto found = triggers_.find(object);
    if (found == triggers_.end())
        return {};
    // In the set's order, sorted by trigger name, not in the order they fired.
    return {found->second.begin(), found->second.end()};
}

void TranscriptRecorder::Poll() {
    auto& opener = world_.device.url_opener;
    for (const std::string& url : opener.Opened()) {
        opened_.Add(url);
        Add("opened", url, {{"url", url}});
    }
    // Forgetting only after the loop means each URL is written once and the next poll starts from
    // an empty record. The browser, video and tracker records follow the same read-then-forget
    // order.
    opener.Forget();
    PollBrowser();
    auto& video = world_.device.video;
    for (const std::string& call : video.Calls()) {
        video_calls_.Add(call);
        Add("video", call, {{"call", call}});
    }
    video.ForgetCalls();
    PollTracker();
    // These calls make no event; they are dropped so that the record does not pile up over a long
    // run.
    world_.device.ground_plane.ForgetCalls();
}

// What a reader sees of the page: its address, the title bar's text and colours, the back
// button's text ("" where the browser shows its own default).
void TranscriptRecorder::PollBrowser() {
    auto& browser = world_.device.browser;
    for (const auto& page : browser.Pages()) {
        pages_.Add(page.url);
        const auto& options = page.options;
        // Empty options are left out of the readable text, while the event's fields carry all of
        // them, empty ones as "".
        std::string text = page.url + " title \"" + options.page_title + "\"";
        if (!options.back_button_text.empty())
            text += " back \"" + options.back_button_text + "\"";
        if (!options.bar_color.empty())
            text += " bar " + options.bar_color;
        if (!options.text_color.empty())
            text += " text " + options.text_color;
        Add("browser", text,
            {{"url", page.url},
             {"title", options.page_title},
             {"back", options.back_button_text},
             {"bar_color", options.bar_color},
             {"text_color", options.text_color}});
    }
    browser.Forget();
}

void TranscriptRecorder::PollTracker() {
    auto& tracker = world_.device.tracker;
    for (const std::string& call : tracker.Calls()) {
        // For "TrackCloudResult abc on Page1", `on` is 20 and the target starts four characters
        // later: "Page1". Other tracker calls are passed over without an event, and a poll without
        // a cloud result leaves the last target as it was.
        const auto on = call.find(" on ");
        if (call.rfind("TrackCloudResult ", 0) == 0 && on != std::string::npos)
            last_cloud_template_ = call.substr(on + 4);
    }
    tracker.ForgetCalls();
}

}  // namespace app

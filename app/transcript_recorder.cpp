/*
 * Writes a running app's activity into a transcript, one event at a time through Add. Observers
 * attached in the constructor report requests, log lines, preference writes and world events as
 * they happen. Replies are the exception: they collect in pending_replies_ until FlushReplies
 * sorts and writes them, stamped with the time of the flush. What the simulated phone opened,
 * showed or played is picked up by Poll, which keeps a position in each list and writes only what
 * lies past it. Sent URLs, log lines and triggers are also kept in lists of their own.
 */
#include "app/transcript_recorder.h"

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
    // Reached only by a value outside the enumerators; the "level" field then still holds a usable
    // name.
    return "info";
}

nlohmann::json FormFields(const platform::NameValues& form) {
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& [name, value] : form)
        fields.push_back({name, value});
    return fields;
}

// ShownValue() is used in place of the raw value, here and in the event's fields. The quotes
// around strings keep an empty one visible, as in `name = ""`, and set text apart from numbers.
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

TranscriptRecorder::TranscriptRecorder(AppWorld& world, platform::Web& web, Transcript& transcript)
    : world_(world), web_(web), transcript_(transcript), data_dir_(world.DataDir().string()) {
    web_observer_ =
        web_.AddObserver([this](const platform::WebEvent& event) { OnWebEvent(event); });
    log_sink_ = engine::AddLogSink([this](const engine::LogLine& line) {
        // The list takes the line as logged; only the transcript's copy has the data folder
        // replaced and secrets masked.
        log_lines_.push_back(line.text);
        Add("log", line.text, {{"level", LevelName(line.level)}});
    });
    prefs_observer_ = world_.prefs.AddObserver([this](const engine::PrefsWrite& write) {
        Add("pref", PrefsText(write), {{"key", write.key}, {"value", write.ShownValue()}});
    });
    ListenToWorld();
}

// Takes back the three registrations that are held as plain numbers, whose callbacks would
// otherwise point at a destroyed recorder. The subscriptions in world_listeners_ are destroyed
// with that member, after this body.
TranscriptRecorder::~TranscriptRecorder() {
    web_.RemoveObserver(web_observer_);
    engine::RemoveLogSink(log_sink_);
    world_.prefs.RemoveObserver(prefs_observer_);
}

double TranscriptRecorder::Now() const {
    return world_.runtime.time().Now();
}

// Events from callbacks, flushes and polls all pass here, so the path replacement and the time
// stamp need no repeating at the callers. The path is replaced before the transcript masks the
// text.
void TranscriptRecorder::Add(std::string kind, std::string text, nlohmann::json fields) {
    transcript_.Add(Now(), std::move(kind), WithoutDataDir(std::move(text)), std::move(fields));
}

std::string TranscriptRecorder::WithoutDataDir(std::string text) const {
    engine::ReplaceAll(text, data_dir_, "<data>");
    return text;
}

void TranscriptRecorder::OnWebEvent(const platform::WebEvent& event) {
    // Any other kind is treated as a request being sent. "form" and "download" are added to its
    // fields only when they apply, so a plain GET has just id, method and url.
    if (event.kind == platform::WebEvent::Kind::Completed) {
        pending_replies_.push_back(event);
        return;
    }
    sent_urls_.push_back(event.url);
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
    auto replies = std::move(pending_replies_);
    pending_replies_.clear();
    // Sorting by id puts replies that landed as 3, 1, 2 back to 1, 2, 3; a stable sort leaves
    // equal ids in the order they arrived.
    std::stable_sort(replies.begin(), replies.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const auto& reply : replies)
        WriteReply(reply);
}

void TranscriptRecorder::WriteReply(const platform::WebEvent& event) {
    const bool failed = event.transport_failed || event.status >= 400;
    std::string text = event.Describe();
    // The event's kind already says "reply", so the same word at the start of the description, six
    // characters with its space, is dropped.
    if (text.rfind("reply ", 0) == 0)
        text.erase(0, 6);
    Add("reply", text,
        {{"id", event.id}, {"status", event.status}, {"failed", failed}, {"url", event.url}});
    // Needs both a file to save to and a good reply: a 404 for a download gives the "reply" event
    // alone, with "failed" true.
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
            // One entry per firing, in order, so a trigger fired twice on an object is listed
            // twice.
            triggers_.push_back({object.name(), std::string(trigger)});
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

void TranscriptRecorder::Poll() {
    const auto& opened = world_.device.url_opener.Opened();
    // With two URLs already seen and three in the list, only index 2 is written and the position
    // becomes 3. This holds as long as the phone's lists only grow: after a clearing, new entries
    // would be skipped until the list was longer than the old position. Pages and video calls work
    // the same way.
    for (; opened_seen_ < opened.size(); ++opened_seen_)
        Add("opened", opened[opened_seen_], {{"url", opened[opened_seen_]}});
    const auto& pages = world_.device.browser.Pages();
    for (; pages_seen_ < pages.size(); ++pages_seen_)
        Add("browser", pages[pages_seen_].url, {{"url", pages[pages_seen_].url}});
    const auto& calls = world_.device.video.Calls();
    for (; video_calls_seen_ < calls.size(); ++video_calls_seen_)
        Add("video", calls[video_calls_seen_], {{"call", calls[video_calls_seen_]}});
}

}  // namespace app

#pragma once
// Listens to a running app and writes what happens into a Transcript: requests sent and
// their replies (platform::Web observers), log lines (a log sink), objects shown and hidden,
// texts set, animation triggers and scene loads (engine::WorldEvents), stored preference
// writes (engine::Prefs observers; secret values masked), and, polled after every frame and
// step, URLs opened, in-app browser pages (with the title, back button text and bar colours
// the reader sees) and video player calls of the simulated phone.
//
// It keeps only what the expectations can ask, in memory that does not grow with the length
// of a run: each distinct request URL, log line, URL opened, page shown and video call once
// (app/scenario/seen_index.h), the triggers fired per object name, the cloud template target
// tracked last. What it polled from the simulated phone is dropped from the phone's own records.
//
// Replies are held back until FlushReplies(), which writes them in sending order: the runner
// flushes once the requests in flight have all landed, so the transcript does not depend on
// which of two concurrent replies the network delivered first.
//
// The data folder's path (a fresh temporary folder per run) is written as "<data>".
// Attach before the app starts; detaches in its destructor.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_world.h"
#include "app/scenario/seen_index.h"
#include "app/scenario/transcript.h"
#include "engine/log.h"
#include "engine/subscription.h"
#include "platform/web.h"

namespace app {

class TranscriptRecorder {
  public:
    TranscriptRecorder(AppWorld& world, platform::Web& web, Transcript& transcript);
    ~TranscriptRecorder();
    TranscriptRecorder(const TranscriptRecorder&) = delete;
    TranscriptRecorder& operator=(const TranscriptRecorder&) = delete;

    // Writes the replies that arrived since the last flush, in sending order.
    void FlushReplies();
    // Writes what the simulated phone recorded since the last poll.
    void Poll();

    double Now() const;
    void Add(std::string kind, std::string text, nlohmann::json fields = nlohmann::json::object());

    // Looked at by expectations.
    const SeenIndex& Requests() const { return requests_; }
    const SeenIndex& LogLines() const { return log_lines_; }
    const SeenIndex& Opened() const { return opened_; }
    const SeenIndex& BrowserPages() const { return pages_; }
    const SeenIndex& VideoCalls() const { return video_calls_; }
    // The triggers fired on objects of that name, each once.
    std::vector<std::string> TriggersOn(const std::string& object) const;
    // The template target of the cloud result the app tracked last ("" before any).
    const std::string& LastCloudTemplate() const { return last_cloud_template_; }

  private:
    void OnWebEvent(const platform::WebEvent& event);
    void WriteReply(const platform::WebEvent& event);
    void ListenToWorld();
    void PollBrowser();
    void PollTracker();
    std::string WithoutDataDir(std::string text) const;

    AppWorld& world_;
    platform::Web& web_;
    Transcript& transcript_;
    std::string data_dir_;
    int web_observer_ = 0;
    int log_sink_ = 0;
    int prefs_observer_ = 0;
    std::vector<engine::Subscription> world_listeners_;
    std::vector<platform::WebEvent> pending_replies_;
    SeenIndex requests_;
    SeenIndex log_lines_;
    SeenIndex opened_;
    SeenIndex pages_;
    SeenIndex video_calls_;
    std::map<std::string, std::set<std::string>, std::less<>> triggers_;
    std::string last_cloud_template_;
};

}  // namespace app

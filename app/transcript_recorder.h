#pragma once
// Listens to a running app and writes what happens into a Transcript: requests sent and
// their replies (platform::Web observers), log lines (a log sink), objects shown and hidden,
// texts set, animation triggers and scene loads (engine::WorldEvents), stored preference
// writes (engine::Prefs observers; secret values masked), and, polled after every frame and
// step, URLs opened, in-app browser pages and video player calls of the simulated phone.
// It also keeps what the expectations look at ("request", "log", "trigger").
//
// Replies are held back until FlushReplies(), which writes them in sending order: the runner
// flushes once the requests in flight have all landed, so the transcript does not depend on
// which of two concurrent replies the network delivered first.
//
// The data folder's path (a fresh temporary folder per run) is written as "<data>".
// Attach before the app starts; detaches in its destructor.

#include <string>
#include <vector>

#include "app/app_world.h"
#include "app/transcript.h"
#include "engine/log.h"
#include "engine/subscription.h"
#include "platform/web.h"

namespace app {

struct TriggerRecord {
    std::string object;
    std::string trigger;
};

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
    const std::vector<std::string>& SentUrls() const { return sent_urls_; }
    const std::vector<std::string>& LogLines() const { return log_lines_; }
    const std::vector<TriggerRecord>& Triggers() const { return triggers_; }

  private:
    void OnWebEvent(const platform::WebEvent& event);
    void WriteReply(const platform::WebEvent& event);
    void ListenToWorld();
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
    std::vector<std::string> sent_urls_;
    std::vector<std::string> log_lines_;
    std::vector<TriggerRecord> triggers_;
    size_t opened_seen_ = 0;
    size_t pages_seen_ = 0;
    size_t video_calls_seen_ = 0;
};

}  // namespace app

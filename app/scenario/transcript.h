#pragma once
// The transcript of a scenario run: one event per line, each stamped with the virtual time,
// printed as the run goes. Two forms of the same events:
//
//   text:  "   1.250  request   GET https://127.0.0.1:41001/AppAPIV6.17/getMarkerInfo.php?..."
//   JSON:  {"t":1.25,"kind":"request","text":"GET https://...","method":"GET","url":"..."}
//
// Secrets never reach either form: every text and string field passes through
// engine::MaskSecrets, and the masks drop their last characters ("<secret:64>") so that two
// runs against the same server print the same transcript although the session ids differ.
//
// Not for: deciding what happened (the recorder and the runner do that); this only keeps
// and prints events.

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class TranscriptFormat { Text, Json };
// Whether the transcript also keeps its events in memory (tests read them back); a long run
// printing as it goes keeps none.
enum class KeepEvents { Yes, No };

struct TranscriptEvent {
    double t = 0.0;
    std::string kind{};  // "request", "reply", "log", "shown", "hidden", "text", "expect", ...
    std::string text{};  // the line's readable part
    nlohmann::json fields = nlohmann::json::object();  // extra keys of the JSON form

    // The two printed forms (no newline).
    std::string TextLine() const;
    std::string JsonLine() const;
};

class Transcript {
  public:
    // Every added event is also printed to `out` (when given) in `format`, as it comes.
    explicit Transcript(std::ostream* out = nullptr,
                        TranscriptFormat format = TranscriptFormat::Text,
                        KeepEvents keep = KeepEvents::Yes);

    // Adds an event; masks secrets in its text and string fields first.
    void Add(double t, std::string kind, std::string text,
             nlohmann::json fields = nlohmann::json::object());

    // The events kept (none with KeepEvents::No).
    const std::vector<TranscriptEvent>& Events() const { return events_; }
    // Events of one kind, in order.
    std::vector<const TranscriptEvent*> OfKind(std::string_view kind) const;
    // The whole transcript in the chosen form, one event per line.
    std::string Render(TranscriptFormat format) const;

  private:
    std::ostream* out_;
    TranscriptFormat format_;
    KeepEvents keep_;
    std::vector<TranscriptEvent> events_;
};

// MaskSecrets, then "<secret:N..xy>" shortened to "<secret:N>".
std::string RedactForTranscript(std::string_view text);

}  // namespace app

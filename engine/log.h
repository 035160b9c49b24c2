#pragma once
// The app's one log. Controllers write plain lines; sinks (stderr, the scenario transcript,
// a capture in tests) receive them. Values registered as secrets (session ids, user ids,
// passwords, tokens) are masked before any sink sees a line, so a controller that logs a
// reply holding one cannot leak it.
//
// Not for: structured events of the transcript (requests, objects shown); those have their
// own channel in the runner. Not thread-safe beyond the main thread plus the server's
// own threads writing through LogError/LogInfo (guarded by a mutex).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;  // already masked
};

using LogSink = std::function<void(const LogLine&)>;

// Writes one line at Info level.
void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

// Adds a sink; the returned id removes it again.
int AddLogSink(LogSink sink);
void RemoveLogSink(int id);
void RemoveAllLogSinks();

// Lines longer than this reach the sinks cut to it, followed by "... (N bytes in all)": a
// controller that logs a reply body cannot flood a sink with a huge one.
inline constexpr std::size_t kMaxLogLineBytes = 4096;

// Every later line has each occurrence of `value` replaced by Redacted(value), in every form
// it takes on the way out: raw, percent-encoded (wholly or in part, either letter case of the
// hex digits, "+" for a space) and JSON-escaped ("\/", "\u002B"), or a mix of them.
// Empty values and values shorter than 4 characters are ignored (they would mask ordinary text).
void RegisterSecret(std::string_view value);
void ClearSecrets();

// How a secret is shown: its length and last two characters, e.g. "<secret:32..9f>".
std::string Redacted(std::string_view value);

// Masks every registered secret in `text` (what the sinks receive).
std::string MaskSecrets(std::string_view text);

// Collects lines for tests and the transcript; removes its sink on destruction.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    int Count(std::string_view fragment) const;
    void Clear() { lines_.clear(); }

  private:
    int sink_id_;
    std::vector<LogLine> lines_;
};

}  // namespace engine

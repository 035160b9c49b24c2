#include "engine/log.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/text.h"

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::map<int, LogSink> sinks;
    std::vector<std::string> secrets;
    int next_id = 1;
};

LogState& State() {
    static LogState state;
    return state;
}

std::string MaskLocked(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const auto& secret : secrets) {
        ReplaceAll(out, secret, Redacted(secret));
    }
    return out;
}

void Write(LogLevel level, std::string_view text) {
    std::vector<LogSink> sinks;
    LogLine line{level, {}};
    {
        std::lock_guard lock(State().mutex);
        line.text = MaskLocked(text, State().secrets);
        for (auto& [id, sink] : State().sinks)
            sinks.push_back(sink);
    }
    for (auto& sink : sinks)
        sink(line);
}

}  // namespace

void Log(std::string_view text) {
    Write(LogLevel::Info, text);
}
void LogWarning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void LogError(std::string_view text) {
    Write(LogLevel::Error, text);
}

int AddLogSink(LogSink sink) {
    std::lock_guard lock(State().mutex);
    const int id = State().next_id++;
    State().sinks.emplace(id, std::move(sink));
    return id;
}

void RemoveLogSink(int id) {
    std::lock_guard lock(State().mutex);
    State().sinks.erase(id);
}

void RemoveAllLogSinks() {
    std::lock_guard lock(State().mutex);
    State().sinks.clear();
}

void RegisterSecret(std::string_view value) {
    if (value.size() < 4)
        return;
    std::lock_guard lock(State().mutex);
    auto& secrets = State().secrets;
    if (std::find(secrets.begin(), secrets.end(), value) != secrets.end())
        return;
    secrets.emplace_back(value);
    // Longest first, so a secret that contains another is masked whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void ClearSecrets() {
    std::lock_guard lock(State().mutex);
    State().secrets.clear();
}

std::string Redacted(std::string_view value) {
    std::string tail(value.size() >= 2 ? value.substr(value.size() - 2) : value);
    return "<secret:" + std::to_string(value.size()) + ".." + tail + ">";
}

std::string MaskSecrets(std::string_view text) {
    std::lock_guard lock(State().mutex);
    return MaskLocked(text, State().secrets);
}

LogCapture::LogCapture()
    : sink_id_(AddLogSink([this](const LogLine& line) { lines_.push_back(line); })) {}

LogCapture::~LogCapture() {
    RemoveLogSink(sink_id_);
}

bool LogCapture::Contains(std::string_view fragment) const {
    return Count(fragment) > 0;
}

int LogCapture::Count(std::string_view fragment) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

}  // namespace engine

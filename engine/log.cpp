#include "engine/log.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/static_resets.h"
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

// The byte written as `count` hex digits at text[at], or -1.
int HexByteAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexDigitValue(text[at + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

char JsonShortEscape(unsigned char byte) {
    switch (byte) {
        case '"':
        case '\\':
        case '/':
            return static_cast<char>(byte);
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        default:
            return '\0';
    }
}

// The lengths of the forms of `byte` that text[at...] starts with (at most four).
std::vector<std::size_t> FormsOfByteAt(std::string_view text, std::size_t at, unsigned char byte) {
    std::vector<std::size_t> lengths;
    if (at >= text.size())
        return lengths;
    const auto first = static_cast<unsigned char>(text[at]);
    if (first == byte || (byte == ' ' && first == '+'))
        lengths.push_back(1);
    if (first == '%' && HexByteAt(text, at + 1, 2) == byte)
        lengths.push_back(3);
    if (first == '\\' && at + 1 < text.size()) {
        const char escape = JsonShortEscape(byte);
        if (escape != '\0' && text[at + 1] == escape)
            lengths.push_back(2);
        if (text[at + 1] == 'u' && HexByteAt(text, at + 2, 4) == byte)
            lengths.push_back(6);
    }
    return lengths;
}

// Where a form of `secret` that starts at `at` ends, or npos. A secret reaches text in more
// forms than its raw bytes: percent-encoded in a URL or a form (wholly, or only the bytes a URL
// may not hold, "%2B" or "%2b", "+" for a space) and escaped in JSON ("\/", "\\", "\u002B").
// Each byte may take any of these forms, so a mix is found too. The reachable ends are kept as
// a small set, which keeps a secret full of "%" or "\" linear.
std::size_t EndOfSecretForm(std::string_view text, std::size_t at, std::string_view secret) {
    std::vector<std::size_t> ends{at};
    std::vector<std::size_t> next;
    for (char wanted : secret) {
        next.clear();
        for (std::size_t pos : ends) {
            for (std::size_t length :
                 FormsOfByteAt(text, pos, static_cast<unsigned char>(wanted))) {
                if (std::find(next.begin(), next.end(), pos + length) == next.end())
                    next.push_back(pos + length);
            }
        }
        if (next.empty())
            return std::string_view::npos;
        std::swap(ends, next);
    }
    return *std::max_element(ends.begin(), ends.end());
}

std::string MaskLocked(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const auto& secret : secrets) {
        const std::string shown = Redacted(secret);
        for (std::size_t at = 0; at < out.size();) {
            const char c = out[at];
            const bool may_start = c == secret.front() || c == '%' || c == '\\' || c == '+';
            const std::size_t end =
                may_start ? EndOfSecretForm(out, at, secret) : std::string_view::npos;
            if (end == std::string_view::npos) {
                ++at;
                continue;
            }
            out.replace(at, end - at, shown);
            at += shown.size();
        }
    }
    return out;
}

// A line longer than kMaxLogLineBytes keeps its start and says how long it was.
std::string CutLong(std::string text) {
    if (text.size() <= kMaxLogLineBytes)
        return text;
    const std::size_t total = text.size();
    text.resize(kMaxLogLineBytes);
    text += "... (" + std::to_string(total) + " bytes in all)";
    return text;
}

void Write(LogLevel level, std::string_view text) {
    std::vector<LogSink> sinks;
    LogLine line{level, {}};
    {
        std::lock_guard lock(State().mutex);
        line.text = CutLong(MaskLocked(text, State().secrets));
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

namespace {
const StaticReset kResetSecrets(&ClearSecrets);
}  // namespace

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

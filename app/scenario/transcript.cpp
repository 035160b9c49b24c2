#include "app/scenario/transcript.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "engine/log.h"

namespace app {
namespace {

constexpr std::string_view kSecretOpen = "<secret:";

// Where the "xy" tail that starts at `tail` ends with its ">": two characters, or up to four
// when the mask was written into JSON text afterwards and a tail character came out escaped
// ("<secret:66..2\">"). npos when there is no such tail.
size_t TailClose(const std::string& text, size_t tail) {
    if (tail + 2 < text.size() && text[tail + 2] == '>')
        return tail + 2;
    for (size_t length = 3; length <= 4 && tail + length < text.size(); ++length) {
        if (text[tail + length] == '>' && text.find('\\', tail) < tail + length)
            return tail + length;
    }
    return std::string::npos;
}

// Drops the tail characters of each "<secret:N..xy>", which differ from run to run.
std::string ShortenMasks(std::string text) {
    for (size_t at = text.find(kSecretOpen); at != std::string::npos;
         at = text.find(kSecretOpen, at + 1)) {
        size_t digits_end = at + kSecretOpen.size();
        while (digits_end < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[digits_end])))
            ++digits_end;
        if (digits_end == at + kSecretOpen.size() || text.compare(digits_end, 2, "..") != 0)
            continue;
        const size_t close = TailClose(text, digits_end + 2);
        if (close == std::string::npos)
            continue;
        text.erase(digits_end, close - digits_end);
    }
    return text;
}

void RedactFields(nlohmann::json& value) {
    if (value.is_string()) {
        value = RedactForTranscript(value.get<std::string>());
    } else if (value.is_structured()) {
        for (auto& item : value)
            RedactFields(item);
    }
}

std::string FormatTime(double t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%8.3f", t);
    return buffer;
}

}  // namespace

std::string RedactForTranscript(std::string_view text) {
    return ShortenMasks(engine::MaskSecrets(text));
}

std::string TranscriptEvent::TextLine() const {
    std::string kind_column = kind;
    if (kind_column.size() < 9)
        kind_column.resize(9, ' ');
    return FormatTime(t) + "  " + kind_column + " " + text;
}

std::string TranscriptEvent::JsonLine() const {
    nlohmann::ordered_json line;
    // Rounded to the millisecond: frame times are sums of 1/60 and print the same every run.
    line["t"] = static_cast<double>(static_cast<long long>(t * 1000.0 + 0.5)) / 1000.0;
    line["kind"] = kind;
    line["text"] = text;
    for (const auto& [key, value] : fields.items())
        line[key] = value;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Transcript::Transcript(std::ostream* out, TranscriptFormat format, KeepEvents keep)
    : out_(out), format_(format), keep_(keep) {}

void Transcript::Add(double t, std::string kind, std::string text, nlohmann::json fields) {
    TranscriptEvent event{t, std::move(kind), RedactForTranscript(text), std::move(fields)};
    RedactFields(event.fields);
    if (out_) {
        *out_ << (format_ == TranscriptFormat::Json ? event.JsonLine() : event.TextLine()) << '\n';
        out_->flush();
    }
    if (keep_ == KeepEvents::Yes)
        events_.push_back(std::move(event));
}

std::vector<const TranscriptEvent*> Transcript::OfKind(std::string_view kind) const {
    std::vector<const TranscriptEvent*> found;
    for (const auto& event : events_) {
        if (event.kind == kind)
            found.push_back(&event);
    }
    return found;
}

std::string Transcript::Render(TranscriptFormat format) const {
    std::ostringstream out;
    for (const auto& event : events_)
        out << (format == TranscriptFormat::Json ? event.JsonLine() : event.TextLine()) << '\n';
    return out.str();
}

}  // namespace app

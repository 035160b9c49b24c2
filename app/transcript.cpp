/*
 * Keeps the events of a run and prints each as a text or JSON line. Add masks the text and the
 * fields before the event is printed or stored, so TextLine, JsonLine and Render use what they
 * hold as it stands. Masking takes two steps in a fixed order: engine::MaskSecrets first, then
 * ShortenMasks, which shortens the masks found in its result.
 */
#include "app/transcript.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "engine/log.h"

namespace app {
namespace {

constexpr std::string_view kSecretOpen = "<secret:";

// Drops the two tail characters of each "<secret:N..xy>" at or after `from`.
std::string ShortenMasks(std::string text) {
    for (size_t at = text.find(kSecretOpen); at != std::string::npos;
         at = text.find(kSecretOpen, at + 1)) {
        size_t digits_end = at + kSecretOpen.size();
        while (digits_end < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[digits_end])))
            ++digits_end;
        const size_t close = digits_end + 4;  // ".." + two characters
        // For "<secret:64..ab>" at 0, digits_end is 10 and close is 14, and erasing four
        // characters at 10 leaves "<secret:64>". The length test has to come before text[close] is
        // read. Anything of another shape stays as it is.
        if (digits_end == at + kSecretOpen.size() || close >= text.size() ||
            text.compare(digits_end, 2, "..") != 0 || text[close] != '>')
            continue;
        text.erase(digits_end, 4);
    }
    return text;
}

void RedactFields(nlohmann::json& value) {
    if (value.is_string()) {
        value = RedactForTranscript(value.get<std::string>());
    } else if (value.is_structured()) {
        // Goes down through nested values, which the form's name and value pairs need: they lie
        // two arrays deep.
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
    // Longer kinds are not cut: "unsupported" has 11 characters and pushes its text two columns
    // right.
    if (kind_column.size() < 9)
        kind_column.resize(9, ' ');
    return FormatTime(t) + "  " + kind_column + " " + text;
}

std::string TranscriptEvent::JsonLine() const {
    // ordered_json keeps t, kind and text in front; an extra field with one of these names would
    // overwrite it.
    nlohmann::ordered_json line;
    // Rounded to the millisecond: frame times are sums of 1/60 and print the same every run.
    line["t"] = static_cast<double>(static_cast<long long>(t * 1000.0 + 0.5)) / 1000.0;
    line["kind"] = kind;
    line["text"] = text;
    for (const auto& [key, value] : fields.items())
        line[key] = value;
    // With `replace`, bytes that are not valid UTF-8 print as U+FFFD, where the default handler
    // would throw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Transcript::Transcript(std::ostream* out, TranscriptFormat format) : out_(out), format_(format) {}

void Transcript::Add(double t, std::string kind, std::string text, nlohmann::json fields) {
    TranscriptEvent event{t, std::move(kind), RedactForTranscript(text), std::move(fields)};
    RedactFields(event.fields);
    if (out_) {
        *out_ << (format_ == TranscriptFormat::Json ? event.JsonLine() : event.TextLine()) << '\n';
        out_->flush();
    }
    events_.push_back(std::move(event));
}

// The pointers lead into events_, which a later Add may move: use them before adding more.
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

/*
 * Carries out the part of a web request that all clients share. Get, PostForm and Download each
 * fill a WebRequestState and pass it to Send, which numbers it, encodes its URL, tells the
 * observers and starts it through the implementation's Begin. When the exchange is over the
 * implementation calls Finish, which settles the error text and progress and tells the observers
 * again. Observers get a WebEvent copy made by EventOf, with password values replaced, and not the
 * state itself.
 */
#include "platform/web.h"

#include "engine/log.h"
#include "platform/url_encoding.h"

namespace platform {
namespace {

const char* ReasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

const char* MethodName(WebMethod method) {
    return method == WebMethod::Get ? "GET" : "POST";
}

WebEvent EventOf(const WebRequestState& state, WebEvent::Kind kind) {
    WebEvent event;
    event.kind = kind;
    event.id = state.id;
    event.method = state.method;
    event.url = state.url;
    event.headers = state.headers;
    event.download_to = state.download_to;
    for (const auto& [name, value] : state.form) {
        // Only the copy is redacted; the state keeps the real value for Begin to send. The name
        // must be exactly "password", in lower case.
        event.form.emplace_back(name, name == "password" ? kRedactedValue : value);
    }
    event.status = state.status;
    event.transport_failed = state.transport_failed;
    event.error = state.error;
    event.body_size = state.body.size();
    return event;
}

std::string DisplayForm(const NameValues& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        // The placeholder stays readable; encoded it would show as %3Credacted%3E.
        out += PercentEncode(name) + "=" + (value == kRedactedValue ? value : PercentEncode(value));
    }
    return out;
}

}  // namespace

std::string WebEvent::Describe() const {
    std::string line;
    if (kind == Kind::Completed) {
        // The same test as in Finish, which has by then filled an empty error with the status
        // line, so a 404 reads "reply failed (HTTP/1.1 404 Not Found)".
        const bool failed = transport_failed || status >= 400;
        line.append(failed ? "reply failed (" : "reply ");
        line.append(failed ? error : std::to_string(status));
        line.append(failed ? ") " : " ");
    }
    line.append(MethodName(method)).append(" ").append(url);
    if (!form.empty())
        line.append(" ").append(DisplayForm(form));
    if (!download_to.empty())
        line.append(" -> ").append(download_to.string());
    // Masking comes last so that it covers the URL, path and error text as well as the form.
    return engine::MaskSecrets(line);
}

WebRequest Web::Get(std::string_view url, NameValues headers, std::size_t max_bytes) {
    auto state = std::make_shared<WebRequestState>();
    state->method = WebMethod::Get;
    state->url = std::string(url);
    state->headers = std::move(headers);
    state->max_body_bytes = max_bytes;
    return Send(std::move(state));
}

WebRequest Web::PostForm(std::string_view url, NameValues fields) {
    auto state = std::make_shared<WebRequestState>();
    state->method = WebMethod::PostForm;
    state->url = std::string(url);
    state->form = std::move(fields);
    return Send(std::move(state));
}

WebRequest Web::Download(std::string_view url, std::filesystem::path file, NameValues headers,
                         std::size_t max_bytes) {
    auto state = std::make_shared<WebRequestState>();
    state->method = WebMethod::Get;
    state->url = std::string(url);
    state->headers = std::move(headers);
    state->download_to = std::move(file);
    state->max_body_bytes = max_bytes;
    return Send(std::move(state));
}

WebRequest Web::Send(std::shared_ptr<WebRequestState> state) {
    state->id = next_request_id_++;
    state->url = EncodeUnsafeUrlBytes(state->url);
    // Secrets are registered before the first Notify, because an observer may call Describe at
    // once and its masking relies on them.
    for (const auto& [name, value] : state->form) {
        if (name == "password")
            engine::RegisterSecret(value);
    }
    Notify(EventOf(*state, WebEvent::Kind::Sent));
    // The handle shares ownership of the state and is made first, since Begin is given the pointer
    // by move.
    WebRequest handle(state);
    Begin(std::move(state));
    return handle;
}

void Web::Finish(WebRequestState& state) {
    state.done = true;
    const bool failed = state.transport_failed || state.status >= 400;
    if (!failed)
        state.progress = 1.0;
    // An error text already set by the implementation is kept; a bare 404 gets "HTTP/1.1 404 Not
    // Found". This must come before Notify, whose event copies the error.
    if (failed && state.error.empty())
        state.error = StatusLine(state.status);
    Notify(EventOf(state, WebEvent::Kind::Completed));
}

// Ids only grow and the map is sorted by them, which gives the calling order; a removed id is not
// handed out again.
int Web::AddObserver(WebObserver observer) {
    const int id = next_observer_id_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void Web::RemoveObserver(int id) {
    observers_.erase(id);
}

void Web::Notify(const WebEvent& event) {
    // Copy: an observer may add or remove observers.
    const auto observers = observers_;
    // Because the copy is walked, an observer removed by an earlier one still gets this event, and
    // one added now starts with the next.
    for (const auto& [id, observer] : observers)
        observer(event);
}

std::string Web::EncodeForm(const NameValues& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += PercentEncode(name);
        out += '=';
        out += PercentEncode(value);
    }
    return out;
}

std::string Web::TooLargeError(std::size_t max_bytes) {
    return "reply too large (more than " + std::to_string(max_bytes) + " bytes)";
}

std::string Web::StatusLine(int status) {
    std::string line = "HTTP/1.1 " + std::to_string(status);
    const std::string reason = ReasonPhrase(status);
    // A status missing from the table, such as 418, gives "HTTP/1.1 418" with no trailing space.
    if (!reason.empty())
        line += " " + reason;
    return line;
}

}  // namespace platform

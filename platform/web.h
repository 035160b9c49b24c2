#pragma once
// The app's HTTP client, as controllers use it: GET, form POST and download-to-file, each
// returning an awaitable WebRequest. Implementations: platform/host/host_web.h (libcurl,
// real network) and platform/sim/sim_web.h (scripted routes for tests and scenarios).
//
// Every request completes asynchronously: never inside the call that sent it, always on the
// main thread in a later frame (the implementation's Pump()). Observers see each request as
// it is sent and each reply as it arrives; the scenario transcript is built from them.
//
// Guarantees shared by all implementations (this base class does them once):
// - a URL holding bytes not allowed in a URL (a space in a marker name) is sent with those
//   bytes percent-encoded; existing %XX escapes and reserved characters stay as they are;
// - form fields are sent in the given order as application/x-www-form-urlencoded, names and
//   values percent-encoded by us;
// - observers never receive the value of a form field named "password" (it reads
//   kRedactedValue), and WebEvent::Describe() masks registered secrets;
// - a reply body over the request's size limit fails the request (TooLargeError).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/web_request.h"

namespace platform {

inline constexpr const char* kRedactedValue = "<redacted>";

struct WebEvent {
    enum class Kind { Sent, Completed };
    Kind kind = Kind::Sent;
    int id = 0;
    WebMethod method = WebMethod::Get;
    std::string url{};
    NameValues headers{};
    NameValues form{};  // values of "password" fields replaced by kRedactedValue
    std::filesystem::path download_to{};
    // Completed only:
    int status = 0;
    bool transport_failed = false;
    std::string error{};
    std::size_t body_size = 0;

    // One line for a transcript, with registered secrets masked, e.g.
    // "GET https://host/a?b=1", "POST https://host/api/userLogin email=a%40b&password=<redacted>",
    // "reply 200 GET https://host/a?b=1", "reply failed (HTTP/1.1 404 Not Found) GET ...".
    std::string Describe() const;
};

using WebObserver = std::function<void(const WebEvent&)>;

class Web {
  public:
    virtual ~Web() = default;
    Web() = default;
    Web(const Web&) = delete;
    Web& operator=(const Web&) = delete;

    // GET url with optional headers (in order); the reply body is kept as text/bytes, at
    // most `max_bytes` of it (kMaxPictureBytes for a picture).
    WebRequest Get(std::string_view url, NameValues headers = {},
                   std::size_t max_bytes = kMaxReplyBytes);
    // POST of form fields (in order, application/x-www-form-urlencoded); reply as for Get.
    WebRequest PostForm(std::string_view url, NameValues fields);
    // GET whose body streams straight into `file` (the folder must exist). The body is
    // written to `file` + ".part" and renamed over `file` only on success, so a failed or
    // interrupted download never leaves a partial file where a later reader (a cache that
    // trusts any file it finds) would take it for a whole one; an earlier `file` stays
    // untouched until the new one is complete. A body over `max_bytes` fails the download.
    WebRequest Download(std::string_view url, std::filesystem::path file, NameValues headers = {},
                        std::size_t max_bytes = kMaxBundleBytes);

    // Observers are called on the main thread, in the order added. The id removes one.
    int AddObserver(WebObserver observer);
    void RemoveObserver(int id);

    // "a=1&b=x%20y": the body of a form POST.
    static std::string EncodeForm(const NameValues& fields);
    // "HTTP/1.1 404 Not Found": the error text for a status without a status line of its own.
    static std::string StatusLine(int status);
    // "reply too large (more than 1048576 bytes)": the error text of a body over its limit.
    static std::string TooLargeError(std::size_t max_bytes);

  protected:
    // Starts the exchange described by `state` (url already normalised). Must not complete
    // it before returning.
    virtual void Begin(std::shared_ptr<WebRequestState> state) = 0;
    // Implementations call this once when an exchange has finished (status / error / body
    // already set): marks it done, sets progress 1 on success, tells the observers.
    void Finish(WebRequestState& state);

  private:
    WebRequest Send(std::shared_ptr<WebRequestState> state);
    void Notify(const WebEvent& event);

    int next_request_id_ = 1;
    int next_observer_id_ = 1;
    std::map<int, WebObserver> observers_;
};

}  // namespace platform

/*
 * Serves the author's dashboard over HTTPS: sign-in, tables as JSON or CSV, embedded files and the
 * page routes. Start configures one httplib server, puts Gate in front of its routes and runs it
 * on a thread of its own, which Stop ends. A request passes Gate, which checks framing, size and
 * session, then its route's handler; SecurityHeaders completes the reply last. Gate hands nothing
 * on, so Page and Logout look the session up again for the author and the form token. The handlers
 * share the session book, the queries and the options.
 */
#include "server/dashboard/dashboard_server.h"

#include <httplib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "server/dashboard/csv_table.h"
#include "server/dashboard/dashboard_tables.h"
#include "server/dashboard/embedded_assets.h"
#include "server/dashboard/social_click_names.h"
#include "server/net/guarded_tls_server.h"
#include "server/net/request_framing.h"
#include "server/net/request_log.h"
#include "server/net/secrets.h"
#include "server/net/serving_limits.h"
#include "server/pages/page_content.h"
#include "server/pages/page_upload.h"

namespace server {

namespace {

constexpr const char* kSessionCookie = "lumora_dashboard";
constexpr const char* kLoginCookie = "lumora_dashboard_login";
constexpr const char* kPageCheckPath = "/api/pages/check";
constexpr const char* kPagePublishPath = "/api/pages/publish";
constexpr const char* kPageRecordPath = "/api/pages/record";
constexpr const char* kPageVideoPath = "/api/pages/video";
constexpr const char* kPageBundlePath = "/api/pages/bundle";
constexpr std::size_t kMaxFormBody = 16 * 1024;
// A page picture, a marker record or a video, and the form's other fields.
constexpr std::size_t kMaxUploadBody = PageUploadLimits::kMaxBytes + 64 * 1024;
constexpr std::size_t kMaxRecordBody = 3 * PageContentLimits::kMaxRecordBytes + 16 * 1024;
constexpr std::size_t kMaxVideoBody = PageContentLimits::kMaxVideoBytes + 64 * 1024;
constexpr std::size_t kMaxBundleBody = PageContentLimits::kMaxBundleBytes + 64 * 1024;
constexpr int kTopPages = 10;
constexpr int kPlaces = 50;
constexpr int kRecentEvents = 50;
constexpr int kLeadsShown = 500;
constexpr int kLeadsExported = 100000;

// The server:: prefix is needed: inside this unnamed namespace the plain name finds this function
// and hides the header parser it calls.
std::string CookieValue(const httplib::Request& request, const std::string& name) {
    return server::CookieValue(request.get_header_value("Cookie"), name);
}

// Secure keeps the cookie to HTTPS, HttpOnly hides it from scripts, and SameSite=Strict keeps it
// off requests that other sites start. A max age of 0 makes the browser drop the cookie, but only
// if name and path match the one it holds, so setting and dropping both go through here.
std::string Cookie(const std::string& name, const std::string& value, int max_age_seconds) {
    return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(max_age_seconds) +
           "; Secure; HttpOnly; SameSite=Strict";
}

// Works character by character over the source, so the ampersands it adds are not escaped again;
// replacing in passes would have to take '&' first. Both kinds of quote are covered because values
// may stand inside attributes.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Fills "{{key}}" markers of a page with HTML-escaped values.
std::string Filled(std::string_view page, const std::map<std::string, std::string>& values) {
    std::string out(page);
    for (const auto& [key, value] : values) {
        const std::string marker = "{{" + key + "}}";
        for (size_t at = out.find(marker); at != std::string::npos;
             at = out.find(marker, at + value.size())) {
            out.replace(at, marker.size(), HtmlEscaped(value));
        }
    }
    return out;
}

// The login page carries its own policy (its styles are inline, as it is served alone).
void SecurityHeaders(httplib::Response& response) {
    // A policy the handler has set, as LoginPage does, is kept. set_header adds a line instead of
    // replacing one, and a browser enforces every policy it receives, so adding this one too would
    // block the login page's inline styles.
    if (!response.has_header("Content-Security-Policy")) {
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; script-src 'self'; style-src 'self'; "
                            "img-src 'self' data:; connect-src 'self'; form-action 'self'; "
                            "frame-ancestors 'none'; base-uri 'none'");
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    // Replies carry form tokens and readers' contact details, so browsers and proxies are told to
    // keep no copy. This applies to the assets too, which are therefore fetched anew each time.
    response.set_header("Cache-Control", "no-store");
}

// After a 303 the browser fetches the target with GET even when it came from a POST, so reloading
// the new page does not send the form again.
void SeeOther(httplib::Response& response, const std::string& where) {
    response.status = 303;
    response.set_header("Location", where);
}

void Refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(message + "\n", "text/plain; charset=utf-8");
}

// get_param_value gives an empty string for a missing parameter, so Parse sees absent and empty
// alike. No value means the parameters were not accepted, and the callers answer 400.
std::optional<Period> PeriodOf(const httplib::Request& request) {
    return Period::Parse(request.get_param_value("from"), request.get_param_value("to"),
                         request.get_param_value("tz"), std::chrono::system_clock::now());
}

}  // namespace

// authors_ reads options_, not the parameter, which has been moved from by then; this relies on
// options_ being declared before authors_ in the class. The session store must be set before the
// first request, because looking up or opening a session without one throws.
DashboardServer::DashboardServer(Database& database, Options options)
    : options_(std::move(options)), queries_(database), authors_(options_.authors_file) {
    sessions_.KeepSessionsIn(database);
}

// Destroying a std::thread that is still joinable ends the program, so the thread is stopped here
// even if the owner did not call Stop.
DashboardServer::~DashboardServer() {
    Stop();
}

std::string DashboardServer::Url() const {
    return "https://" + options_.address + ":" + std::to_string(port_) + "/";
}

// http_ doubles as the "started" flag, so a second call returns at once. Both failures below reset
// it before they throw, which lets a later Start try again.
void DashboardServer::Start() {
    if (http_) {
        return;
    }
    // The content host's front door: connection caps and deadlines, no shared port, replies
    // sent at once (without TCP_NODELAY a kept-alive request waited ~40 ms for the client's
    // delayed acknowledgement), ambiguous bodies refused, and the same access and error logs.
    http_ = std::make_unique<GuardedTlsServer>(options_.certificate.c_str(), options_.key.c_str());
    if (!http_->is_valid()) {
        http_.reset();
        throw std::runtime_error("dashboard: cannot load the server certificate");
    }
    // Forms are small; only a page picture's upload may be larger (checked at the gate).
    http_->set_payload_max_length(
        std::max({kMaxUploadBody, kMaxRecordBody, kMaxVideoBody, kMaxBundleBody}));
    ApplyServingLimits(*http_);
    auto gate = [this](const httplib::Request& request, httplib::Response& response) {
        return Gate(request, response) ? httplib::Server::HandlerResponse::Handled
                                       : httplib::Server::HandlerResponse::Unhandled;
    };
    if (options_.log) {
        // httplib keeps a single pre-routing handler, so with a log the gate is handed to Install,
        // and only without one is it set directly. Setting it here in both cases would replace
        // whatever Install put there.
        options_.log->Install(*http_, gate);
    } else {
        http_->set_pre_routing_handler(gate);
    }
    // Handlers go in before the thread starts, since httplib's workers read the route lists
    // without a lock once requests arrive.
    InstallRoutes();
    // Port 0 lets the system choose and the call returns its choice, or -1. A fixed port yields
    // only true or false, so it is brought to the same form: 8443 stays 8443 when bound and
    // becomes -1 when not. One test below then covers both.
    port_ = options_.port == 0
                ? http_->bind_to_any_port(options_.address)
                : (http_->bind_to_port(options_.address, options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        http_.reset();
        throw std::runtime_error(
            "dashboard: cannot listen on " + options_.address + ":" +
            std::to_string(options_.port) +
            (options_.port == 0 ? "" : " (is another server using the port?)"));
    }
    // The port is already bound here, so a bind failure has been thrown to Start's caller and not
    // lost on this thread. The lambda uses http_, which must therefore stay in place until the
    // thread is joined.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // Stop only reaches a server that is already listening.
    while (!http_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DashboardServer::Stop() {
    if (!http_) {
        return;
    }
    // The order matters: stop makes listen_after_bind return, join waits for that, and only then
    // may the server be destroyed. The reset also clears the "started" flag, so a second Stop does
    // nothing.
    http_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    http_.reset();
}

// The one gate, before any route is chosen: a body framed ambiguously or larger than its route
// takes is refused before it is read, and everything but the login form needs a signed-in
// author.
bool DashboardServer::Gate(const httplib::Request& request, httplib::Response& response) {
    // Only a page's picture, record, video and bundle take more than a form.
    std::size_t limit = kMaxFormBody;
    // httplib has one payload limit for the whole server, which Start sets to the largest of these
    // bounds, so the smaller ones are enforced only here. Example: a 20 KiB form sent to /login
    // exceeds 16 KiB and is refused, while a picture of that size passes. A new route with a large
    // body needs a branch here and its bound in Start's maximum.
    if (request.path == kPageCheckPath || request.path == kPagePublishPath) {
        limit = kMaxUploadBody;
    } else if (request.path == kPageRecordPath) {
        limit = kMaxRecordBody;
    } else if (request.path == kPageVideoPath) {
        limit = kMaxVideoBody;
    } else if (request.path == kPageBundlePath) {
        limit = kMaxBundleBody;
    }
    // Framing comes before the session lookup, so a refused body costs no database query and the
    // rule holds for signed-out callers as well.
    if (const auto refusal = FramingRefusal(request, limit)) {
        Refuse(response, refusal->status, refusal->message);
        return true;
    }
    // /login is open for GET and POST alike, as a visitor without a session needs both. On other
    // paths SessionOf also renews the session it finds, so even fetching an asset counts as
    // activity.
    if (request.path == "/login" || SessionOf(request)) {
        return false;
    }
    RefuseSignedOut(request, response);
    return true;
}

void DashboardServer::InstallRoutes() {
    httplib::Server& http = *http_;
    http.Get("/login", [this](const httplib::Request& request, httplib::Response& response) {
        LoginPage(request, response, "", 200);
    });
    http.Post("/login", [this](const httplib::Request& request, httplib::Response& response) {
        Login(request, response);
    });
    http.Post("/logout", [this](const httplib::Request& request, httplib::Response& response) {
        Logout(request, response);
    });
    http.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        Page(request, response, "overview.html");
    });
    http.Get("/pages", [this](const httplib::Request& request, httplib::Response& response) {
        Page(request, response, "pages.html");
    });
    http.Get("/marker", [this](const httplib::Request& request, httplib::Response& response) {
        Page(request, response, "marker.html");
    });
    // The pattern must match the whole path, so Api receives one of these three words and can
    // treat "overview" as the case left over.
    http.Get(R"(/api/(overview|marker|leads))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 Api(request, response, request.matches[1]);
             });
    // The group admits only lower-case letters and underscores, no quote, dot or slash, which lets
    // Export put the name into its Content-Disposition header as it is.
    http.Get(R"(/export/([a-z_]+)\.csv)",
             [this](const httplib::Request& request, httplib::Response& response) {
                 Export(request, response, request.matches[1]);
             });
    http.Post(kPageCheckPath, [this](const httplib::Request& request, httplib::Response& response) {
        CheckPage(request, response);
    });
    if (options_.publisher != nullptr) {
        InstallPublishingRoutes(http);
    }
    http.Get(R"(/assets/([A-Za-z0-9_.-]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 Asset(request, response);
             });
    // Runs after the handler, which is what lets SecurityHeaders see whether the handler chose a
    // policy of its own.
    http.set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& response) { SecurityHeaders(response); });
}

// Only a dashboard that publishes has these; without them they answer 404.
void DashboardServer::InstallPublishingRoutes(httplib::Server& http) {
    http.Post(kPagePublishPath,
              [this](const httplib::Request& request, httplib::Response& response) {
                  PublishPage(request, response);
              });
    http.Post("/api/pages/remove",
              [this](const httplib::Request& request, httplib::Response& response) {
                  RemovePage(request, response);
              });
    http.Post("/api/pages/preview",
              [this](const httplib::Request& request, httplib::Response& response) {
                  DrawPreview(request, response);
              });
    http.Get("/api/pages/preview",
             [this](const httplib::Request& request, httplib::Response& response) {
                 PagePreview(request, response);
             });
    http.Get("/api/pages/job", [this](const httplib::Request& request,
                                      httplib::Response& response) { PageJob(request, response); });
    http.Get(kPageRecordPath, [this](const httplib::Request& request, httplib::Response& response) {
        PageRecord(request, response);
    });
    http.Post(kPageRecordPath,
              [this](const httplib::Request& request, httplib::Response& response) {
                  SaveRecord(request, response);
              });
    http.Post(kPageVideoPath, [this](const httplib::Request& request, httplib::Response& response) {
        SaveVideo(request, response);
    });
    http.Post(kPageBundlePath,
              [this](const httplib::Request& request, httplib::Response& response) {
                  SaveBundle(request, response);
              });
    http.Get("/api/pages", [this](const httplib::Request& request, httplib::Response& response) {
        PublishedPageList(request, response);
    });
}

// A request without the cookie gives an empty id, which Find answers with no session.
std::optional<DashboardSessions::Session> DashboardServer::SessionOf(
    const httplib::Request& request) {
    return sessions_.Find(CookieValue(request, kSessionCookie));
}

// Paths that scripts and page elements load get a plain 401: a redirect would be followed silently
// and hand them the login page's HTML as if it were data. Example: /api/leads gives 401, while
// /pages goes to /login.
void DashboardServer::RefuseSignedOut(const httplib::Request& request,
                                      httplib::Response& response) {
    if (request.path.rfind("/api/", 0) == 0 || request.path.rfind("/export/", 0) == 0 ||
        request.path.rfind("/assets/", 0) == 0) {
        Refuse(response, 401, "sign in first");
    } else {
        SeeOther(response, "/login");
    }
}

// Each call opens a fresh form, so a page shown again after a failed attempt can be submitted
// although the previous form is spent. The form's id goes into a cookie and its token into the
// page; Login needs both to agree. The cookie lives as long as the form does. The asset pointer is
// not tested, so login.html has to be embedded.
void DashboardServer::LoginPage(const httplib::Request& request, httplib::Response& response,
                                const std::string& message, int status) {
    const EmbeddedAsset* page = FindDashboardAsset("login.html");
    const auto form = sessions_.OpenLoginForm(request.remote_addr);
    response.status = status;
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                        "frame-ancestors 'none'; base-uri 'none'");
    response.set_header(
        "Set-Cookie",
        Cookie(
            kLoginCookie, form.id,
            static_cast<int>(std::chrono::seconds(DashboardSessions::kLoginFormLifetime).count())));
    response.set_content(Filled(page->bytes, {{"csrf", form.csrf_token}, {"message", message}}),
                         "text/html; charset=utf-8");
}

void DashboardServer::Login(const httplib::Request& request, httplib::Response& response) {
    // The form is checked before the name or password is looked at, so a post lacking a valid form
    // does not count as a failed sign-in.
    if (!sessions_.TakeLoginForm(CookieValue(request, kLoginCookie),
                                 request.get_param_value("csrf"))) {
        LoginPage(request, response, "The form has expired; please sign in again.", 403);
        return;
    }
    const std::string name = request.get_param_value("name");
    // Asked before Verify, so a blocked name gets the same answer whether or not its password is
    // right. This call may also pause the request for a while.
    if (!sessions_.LoginAllowed(name, request.remote_addr)) {
        LoginPage(request, response, "Too many failed sign-ins; try again in a few minutes.", 429);
        return;
    }
    // The outcome is noted for success and failure alike; without that call the limit tested above
    // would have nothing to count.
    const bool accepted = authors_.Verify(name, request.get_param_value("password"));
    sessions_.NoteLogin(name, request.remote_addr, accepted);
    if (!accepted) {
        LoginPage(request, response, "Wrong name or password.", 401);
        return;
    }
    // The session id is made only now, after the password was accepted, and is not derived from
    // the login form's id.
    const auto opened = sessions_.Open(name);
    response.set_header(
        "Set-Cookie",
        Cookie(kSessionCookie, opened.id,
               static_cast<int>(std::chrono::seconds(DashboardSessions::kIdleLifetime).count())));
    SeeOther(response, "/");
}

void DashboardServer::Logout(const httplib::Request& request, httplib::Response& response) {
    const auto session = SessionOf(request);
    // Gate found a session a moment ago, but it can have expired or been closed since, so the
    // result is tested again.
    if (!session) {
        RefuseSignedOut(request, response);
        return;
    }
    // The cookie alone does not prove that the request came from a dashboard page; the token that
    // Page wrote into the form does.
    if (!SameSecret(session->csrf_token, request.get_param_value("csrf"))) {
        Refuse(response, 403, "the form's token is missing or wrong");
        return;
    }
    // The stored row is what ends the session. Clearing the cookie afterwards only tidies the
    // browser, and a copy of the old id finds nothing.
    sessions_.Close(CookieValue(request, kSessionCookie));
    response.set_header("Set-Cookie", Cookie(kSessionCookie, "", 0));
    SeeOther(response, "/login");
}

// The asset names are the literals in InstallRoutes, and each must be embedded, because the
// pointer is used without a test. The token filled in here is the one Logout compares.
void DashboardServer::Page(const httplib::Request& request, httplib::Response& response,
                           const std::string& asset) {
    const auto session = SessionOf(request);
    if (!session) {
        RefuseSignedOut(request, response);
        return;
    }
    response.set_content(Filled(FindDashboardAsset(asset)->bytes,
                                {{"csrf", session->csrf_token}, {"author", session->author}}),
                         "text/html; charset=utf-8");
}

void DashboardServer::Api(const httplib::Request& request, httplib::Response& response,
                          const std::string& what) {
    const auto period = PeriodOf(request);
    if (!period) {
        Refuse(response, 400,
               "from and to are YYYY-MM-DD, at most 366 days apart, and tz a "
               "UTC offset in minutes (a multiple of 30)");
        return;
    }
    std::string marker;
    nlohmann::json body = nlohmann::json::object();
    // The overview's tables are the default, and the other two views replace them. Only the marker
    // view sets a marker name; for the others it stays empty, which is how the tables are told
    // that no marker was chosen.
    auto cards = OverviewTables();
    if (what == "marker") {
        marker = request.get_param_value("name");
        if (marker.empty()) {
            Refuse(response, 400, "name is required");
            return;
        }
        body["marker"] = marker;
        cards = MarkerTables();
    } else if (what == "leads") {
        cards = LeadsTables();
    }
    // The reply is one object with a member per table, keyed by table name. Each listed name must
    // be known to FindDashboardTable, as its pointer is dereferenced directly.
    for (const std::string_view name : cards) {
        body[std::string(name)] =
            ToJson(Table(*FindDashboardTable(name), *period, marker, TableUse::Card));
    }
    response.set_content(body.dump(), "application/json");
}

// Cards and exports both come through here, so a button is named the same way on screen and in the
// CSV file. Without a content folder there are no records to look in, and the rows stay as the
// query gave them.
ResultTable DashboardServer::Table(const DashboardTable& table, const Period& period,
                                   const std::string& marker, TableUse use) const {
    ResultTable result = table.run(queries_, period, marker, use);
    // A social click names the button pressed, from the marker's record.
    if (table.name == "calls_to_action" && !options_.content_dir.empty()) {
        NameSocialClicks(result, options_.content_dir);
    }
    return result;
}

void DashboardServer::Export(const httplib::Request& request, httplib::Response& response,
                             const std::string& table) {
    const auto period = PeriodOf(request);
    if (!period) {
        Refuse(response, 400, "from, to or tz is malformed");
        return;
    }
    const std::string marker = request.get_param_value("marker");
    const DashboardTable* found = FindDashboardTable(table);
    // An unknown table and one that does not answer for the given marker, or for none, get the
    // same 404.
    if (found == nullptr || !found->Answers(marker)) {
        Refuse(response, 404, "no such table");
        return;
    }
    const ResultTable result = Table(*found, *period, marker, TableUse::Export);
    response.set_header("Content-Disposition", "attachment; filename=\"" + table + ".csv\"");
    response.set_content(ToCsv(result), "text/csv; charset=utf-8");
}

void DashboardServer::Asset(const httplib::Request& request, httplib::Response& response) {
    const EmbeddedAsset* asset = FindDashboardAsset(std::string(request.matches[1]));
    // HTML assets still hold their unfilled {{key}} markers, so they are served only through Page
    // and LoginPage, which fill them.
    if (asset == nullptr || asset->name.ends_with(".html")) {
        Refuse(response, 404, "no such file");
        return;
    }
    response.set_content(std::string(asset->bytes), std::string(asset->content_type).c_str());
}

}  // namespace server

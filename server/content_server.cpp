/*
 * Runs two HTTP servers, one for content and one for the share and accounts, plus an optional
 * dashboard, over one database, log and content folder. Start checks the options, prepares the
 * log, certificates and records, and binds both ports. Only then does it build the services,
 * because their documents and settings contain the final addresses. Routes are registered before
 * the listening threads begin, and the dashboard comes last. Stop ends the streams, the dashboard
 * and the servers, joins the threads, and then flushes the log and records.
 */
#include "server/content_server.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "server/accounts/account_service.h"
#include "server/accounts/session_book.h"
#include "server/cloud/cloud_api.h"
#include "server/cloud/cloud_collection.h"
#include "server/content/content_api.h"
#include "server/content/content_folder.h"
#include "server/content/rebrand_share.h"
#include "server/content/serving_certificate.h"
#include "server/content/web_app.h"
#include "server/dashboard/dashboard_server.h"
#include "server/net/guarded_tls_server.h"
#include "server/net/request_framing.h"
#include "server/net/request_log.h"
#include "server/net/request_values.h"
#include "server/net/serving_limits.h"
#include "server/pages/page_publisher.h"
#include "server/push/push_command.h"
#include "server/push/push_hub.h"
#include "server/store/database.h"
#include "server/store/schema.h"

namespace server {

namespace {

// The reply is an empty 204, so a client can tell that the server is reachable without any content
// being read.
void AnswerProbe(httplib::Server& http) {
    http.Get(ContentServer::kProbePath,
             [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
}

void InstallErrorReplies(httplib::Server& http) {
    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Fills in only replies without a body, so an error text written by a handler is kept. A
        // path with no route, for example, becomes "request refused (HTTP 404)".
        if (response.body.empty() && response.status >= 400) {
            ReplyBadRequest(response, response.status,
                            "request refused (HTTP " + std::to_string(response.status) + ")");
        }
    });
}

// The folder must be there and listable before we serve from it.
void RequireContentFolder(const std::filesystem::path& folder) {
    // With an error_code the filesystem calls report failure instead of throwing, so each case
    // ends in a message that names the folder.
    std::error_code error;
    if (folder.empty()) {
        throw std::runtime_error("no content folder given");
    }
    if (!std::filesystem::exists(folder, error)) {
        throw std::runtime_error("content folder " + folder.string() + " does not exist");
    }
    if (!std::filesystem::is_directory(folder, error)) {
        throw std::runtime_error("content folder " + folder.string() + " is not a folder");
    }
    // Opening the listing shows whether the folder can be read; access also asks for search
    // permission, without which names could be listed but no file in it opened.
    std::filesystem::directory_iterator listing(folder, error);
    if (error || ::access(folder.c_str(), R_OK | X_OK) != 0) {
        throw std::runtime_error("content folder " + folder.string() + " cannot be read");
    }
}

void RequirePublicUrls(const ContentServer::Options& options) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    const auto is_web_url = [](const std::string& url) {
        return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    };
    const std::string& content = options.public_content_url;
    // The slash rules differ because of how addresses are joined: the content URL gets "push/v1/"
    // appended directly, while what is appended to the share host starts with its own slash. The
    // empty test also keeps back() from being called on an empty string.
    if (!content.empty() && (!is_web_url(content) || content.back() != '/')) {
        throw std::runtime_error("public content URL \"" + content +
                                 "\" must be an http(s) URL ending with \"/\"");
    }
    const std::string& share = options.public_share_host;
    if (!share.empty() && (!is_web_url(share) || share.back() == '/')) {
        throw std::runtime_error("public share host \"" + share +
                                 "\" must be an http(s) URL without a \"/\" at the end");
    }
}

void RequirePort(int port) {
    // 0 passes, because Bind takes it as a request for any free port.
    if (port < 0 || port > 65535) {
        throw std::runtime_error("port " + std::to_string(port) + " is outside 1..65535");
    }
}

}  // namespace

ContentServer::ContentServer(Options options) : options_(std::move(options)) {}

// The threads must be joined before the members go: destroying a std::thread that is still
// joinable ends the program.
ContentServer::~ContentServer() {
    Stop();
}

// Uses log_ and, for HTTPS, certificates_, so Start has to set both before calling this.
std::unique_ptr<httplib::Server> ContentServer::MakeHttpServer() const {
    std::unique_ptr<httplib::Server> http;
    if (options_.scheme == Scheme::PlainHttp) {
        http = std::make_unique<httplib::Server>();
    } else {
        http = std::make_unique<GuardedTlsServer>(certificates_.server_certificate.c_str(),
                                                  certificates_.server_key.c_str());
    }
    // A TLS server is invalid when its certificate or key could not be loaded; a plain one is
    // always valid.
    if (!http->is_valid()) {
        throw std::runtime_error("cannot load the server certificate");
    }
    http->set_payload_max_length(kMaxBodyBytes);
    ApplyServingLimits(*http);
    // The library checks kMaxBodyBytes only against a Content-Length: a chunked body would be
    // read whole before any limit applies. No client of ours sends one, so it is refused
    // before a byte of it is read; the front door then closes the connection.
    log_->Install(*http, RefuseAmbiguousFraming(kMaxBodyBytes));
    InstallErrorReplies(*http);
    AnswerProbe(*http);
    return http;
}

// Takes the port without answering on it yet, so the real number is known before any URL is built
// from it.
void ContentServer::Bind(httplib::Server& http, const std::string& address, int wanted,
                         int& chosen) {
    if (wanted == 0) {
        chosen = http.bind_to_any_port(address);
    } else {
        chosen = http.bind_to_port(address, wanted) ? wanted : -1;
    }
    // Both ways of binding report failure as -1. If 41267 is wanted but taken, chosen becomes -1
    // and the message names 41267 and asks about another server.
    if (chosen <= 0) {
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(wanted) +
                                 (wanted == 0 ? "" : " (is another server using the port?)"));
    }
}

void ContentServer::Start() {
    // Threads exist only between a Start that got as far as serving and the next Stop, so a second
    // call on a running server does nothing.
    if (!threads_.empty()) {
        return;
    }
    RequireContentFolder(options_.content_dir);
    RequirePort(options_.content_port);
    RequirePort(options_.share_port);
    RequirePublicUrls(options_);
    std::filesystem::create_directories(options_.data_dir);
    // It holds the records and the CA's key: the owner's alone.
    std::filesystem::permissions(options_.data_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Made early because MakeHttpServer installs it on both servers and the journal fallback below
    // writes to it.
    log_ = std::make_unique<RequestLog>(
        RequestLog::Files{.access_file = options_.access_log, .error_file = options_.error_log},
        kAccountPrefix);
    // True when exactly one of the two was given.
    if (options_.certificate.empty() != options_.key.empty()) {
        throw std::runtime_error("a certificate of your own needs both --cert and --key");
    }
    if (options_.scheme == Scheme::PlainHttp && !options_.certificate.empty()) {
        throw std::runtime_error("--cert and --key serve HTTPS: leave them out with --plain-http");
    }
    if (options_.scheme == Scheme::Https && !options_.certificate.empty()) {
        // Checked here so the operator gets the exact reason; a failure in MakeHttpServer would
        // say only that the certificate could not be loaded.
        if (const std::string problem =
                ServingCertificateProblem(options_.certificate, options_.key);
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
        // The CA entry stays empty because with the operator's own certificate no authority of
        // ours is involved.
        certificates_ = {.ca_certificate = {},
                         .server_certificate = options_.certificate,
                         .server_key = options_.key};
    } else if (options_.scheme == Scheme::Https) {
        std::vector<std::string> addresses = {options_.content_address, options_.share_address};
        // The dashboard is served with this same certificate, so its address is passed along when
        // it is switched on.
        if (options_.dashboard_port >= 0) {
            addresses.push_back(options_.dashboard_address);
        }
        certificates_ =
            CertificateAuthority::Ensure(options_.data_dir, &certificates_origin_, addresses);
    }
    database_ = OpenRecordsDatabase(options_.database.empty()
                                        ? (options_.data_dir / "records.sqlite").string()
                                        : options_.database);
    // The server's own SQLite file: scans are journaled beside it and moved in batches (a
    // journal line is as safe as a commit to that file). PostgreSQL is shared by instances, so
    // a scan there is kept only once it is in the database itself; so is a scan of a server
    // whose data folder another server holds.
    if (database_->Engine() == SqlEngine::Sqlite) {
        // A journal that cannot be used does not stop the server: the error is logged, records_
        // stays null, and the store below is made without a journal.
        try {
            records_ =
                std::make_unique<RecordStore>(*database_, options_.data_dir / "scans.journal");
        } catch (const std::runtime_error& error) {
            log_->Error(std::string("scans are committed one at a time: ") + error.what(),
                        "scan journal");
        }
    }
    if (!records_) {
        records_ = std::make_unique<RecordStore>(*database_);
    }
    sessions_ = std::make_unique<SessionBook>(*database_);
    accounts_ = AccountBook::Load(options_.content_dir / "accounts.json");

    content_http_ = MakeHttpServer();
    share_http_ = MakeHttpServer();
    // When a port is given as 0, its number is known only after this, and the placeholders and
    // URLs that follow are built from content_port_ and share_port_.
    Bind(*content_http_, options_.content_address, options_.content_port, content_port_);
    Bind(*share_http_, options_.share_address, options_.share_port, share_port_);

    // Documents in the folder name the server by placeholders, so the same files work under
    // whatever address and port this start ended up with.
    content_ = std::make_unique<ContentFolder>(
        options_.content_dir,
        ContentFolder::Placeholders{
            {"{{content_server}}", ContentServerUrl()},
            {"{{share}}", ShareHost() + "/Shared/Rebrand/" + options_.rebrand_id},
            {"{{account_site}}", AccountSiteUrl()}});
    api_ = std::make_unique<ContentApi>(*content_, *records_, options_.rebrand_id);
    share_ = std::make_unique<RebrandShare>(*content_, options_.rebrand_id);
    account_service_ = std::make_unique<AccountService>(*content_, accounts_, *sessions_, *records_,
                                                        kAccountPrefix);
    api_->Install(*content_http_);
    CloudLoadReport cloud_load;
    // The loader expands placeholders through content_, so content_ must exist by now.
    cloud_ = CloudCollection::Load(
        options_.content_dir / "cloud", options_.data_dir / "cloud-features",
        [this](std::string text) { return content_->ExpandPlaceholders(std::move(text)); },
        &cloud_load, options_.cloud_index);
    cloud_pages_ = cloud_load.pages;
    cloud_computed_ = cloud_load.computed;
    CloudLimits cloud_limits;
    cloud_limits.trusted_proxies = options_.trusted_proxies;
    cloud_api_ = std::make_unique<CloudApi>(*cloud_, *content_, options_.rebrand_id,
                                            ContentServerUrl(), cloud_limits);
    cloud_api_->Install(*content_http_);
    push_ = std::make_unique<PushHub>(options_.data_dir);
    // Devices that registered their token are never crowded out by strangers' streams.
    for (const RecordedRow& row : records_->Recorded(RecordKind::DeviceToken)) {
        // A row without a token, or with one that is not a string, is skipped.
        if (const auto token = row.values.find("device_token");
            token != row.values.end() && token->is_string()) {
            push_->Register(token->get<std::string>());
        }
    }
    // A token recorded while the server runs reaches the hub at once, without waiting for the next
    // start to read it from the records. The callback holds a plain pointer, so push_ must live as
    // long as api_ can call it.
    api_->OnDeviceToken([push = push_.get()](const std::string& token) { push->Register(token); });
    push_->Install(*content_http_);
    share_->Install(*share_http_);
    account_service_->Install(*share_http_);
    InstallWebApp();

    // Every route on both servers has to be in place by now: the library reads its route lists
    // without a lock while it serves, so adding one later would race with requests.
    Serve(*content_http_);
    Serve(*share_http_);
    if (options_.scheme == Scheme::Https) {
        WritePushEndpoint(options_.data_dir, PushUrl(), CaFile());
    }
    // Last, because its previews run the app against the servers started above and its publishing
    // calls ReloadCloud, which needs cloud_api_.
    StartDashboard();
}

// The browser's app: its settings are the desktop's, with no CA file (the browser trusts
// certificates itself) and its data in the page's own storage.
void ContentServer::InstallWebApp() {
    // No folder means no browser app; the share host then gets no cross-origin permission either.
    if (options_.web_app_dir.empty()) {
        return;
    }
    nlohmann::json settings = AppSettings();
    settings.erase("ca_file");
    settings["data_dir"] = "/data";
    // The handlers that Install registers point at this object, so it is moved to its place on the
    // heap first and installed after.
    web_app_ = std::make_unique<WebApp>(WebApp::Load(options_.web_app_dir, std::move(settings)));
    web_app_->Install(*content_http_);
    const std::string url = ContentServerUrl();
    const std::string origin = url.substr(0, url.find('/', url.find("//") + 2));
    // Only the share server needs this; the page comes from the content server, so requests there
    // are of the same origin.
    AllowAppOrigin(*share_http_, origin);
}

void ContentServer::StartDashboard() {
    // A negative port means no dashboard.
    if (options_.dashboard_port < 0) {
        return;
    }
    if (options_.scheme != Scheme::Https) {
        throw std::runtime_error("the dashboard is served over HTTPS only");
    }
    // Authors publish pages into the content folder; a cloud page is indexed by the running
    // server (only the pages it lacks are computed) and answers from then on.
    // A preview is drawn by the reader's app run against this server, as a reader would.
    publisher_ = std::make_unique<PagePublisher>(
        PagePublisher::Options{.content_dir = options_.content_dir,
                               .cloud_changed = [this] { ReloadCloud(); },
                               .preview = {.programs = options_.preview_programs,
                                           .app_settings = AppSettings().dump(2),
                                           .work_dir = options_.data_dir / "previews" / "runs"},
                               .previews_dir = options_.data_dir / "previews"});
    // The options carry plain pointers to the log and the publisher, so both must exist before
    // this and outlast the dashboard's work.
    dashboard_ = std::make_unique<DashboardServer>(
        *database_, DashboardServer::Options{.address = options_.dashboard_address,
                                             .port = options_.dashboard_port,
                                             .authors_file = AuthorsFile(options_.data_dir),
                                             .certificate = certificates_.server_certificate,
                                             .key = certificates_.server_key,
                                             .log = log_.get(),
                                             .publisher = publisher_.get(),
                                             .content_dir = options_.content_dir});
    dashboard_->Start();
}

// Runs when the publisher reports a changed cloud page, while the content server goes on
// answering.
void ContentServer::ReloadCloud() {
    CloudLoadReport report;
    std::shared_ptr<const CloudCollection> collection = CloudCollection::Load(
        options_.content_dir / "cloud", options_.data_dir / "cloud-features",
        [this](std::string text) { return content_->ExpandPlaceholders(std::move(text)); }, &report,
        options_.cloud_index);
    // The new collection is complete before it is handed over, so if loading throws, the old one
    // stays in use.
    cloud_api_->Replace(std::move(collection));
    cloud_pages_ = report.pages;
}

// Empty when no dashboard was started.
std::string ContentServer::DashboardUrl() const {
    return dashboard_ ? dashboard_->Url() : "";
}

// The thread uses the server by reference, so Stop has to join it before the server can be
// destroyed.
void ContentServer::Serve(httplib::Server& http) {
    threads_.emplace_back([&http] { http.listen_after_bind(); });
    // Stop only reaches a server that is already listening.
    while (!http.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The null checks let this run after a Start that threw part-way, when some members were never
// made.
void ContentServer::Stop() {
    // Comes before the servers stop: the library's listening call returns only once its workers
    // have finished, so a stream still open would keep the join below waiting.
    if (push_) {
        push_->Close();
    }
    // The dashboard holds a plain pointer to the publisher, so it is stopped before the publisher
    // is destroyed.
    if (dashboard_) {
        dashboard_->Stop();
    }
    publisher_.reset();
    for (auto* http : {content_http_.get(), share_http_.get()}) {
        if (http) {
            http->stop();
        }
    }
    // Once the joins return, no request is running on either server, so the flushes below include
    // what the last ones logged and recorded.
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    if (log_) {
        log_->Flush();
    }
    if (records_) {
        records_->Flush();  // acknowledged scans into the database before the program ends
    }
}

// A configured public address wins, for servers reached under another name than the one they bind.
// Otherwise the URL uses the bound port, so it is right only after Bind. Either way it ends with a
// slash.
std::string ContentServer::ContentServerUrl() const {
    if (!options_.public_content_url.empty()) {
        return options_.public_content_url;
    }
    const char* scheme = options_.scheme == Scheme::Https ? "https://" : "http://";
    return scheme + options_.content_address + ":" + std::to_string(content_port_) + "/";
}

// Chosen like ContentServerUrl but without a slash at the end, so whatever is appended must bring
// its own.
std::string ContentServer::ShareHost() const {
    if (!options_.public_share_host.empty()) {
        return options_.public_share_host;
    }
    const char* scheme = options_.scheme == Scheme::Https ? "https://" : "http://";
    return scheme + options_.share_address + ":" + std::to_string(share_port_);
}

std::string ContentServer::AccountApiUrl() const {
    return ShareHost() + kAccountPrefix + "/api/";
}

std::string ContentServer::AccountSiteUrl() const {
    return ShareHost() + kAccountPrefix;
}

std::string ContentServer::PushUrl() const {
    return ContentServerUrl() + "push/v1/";
}

std::string ContentServer::ProbeUrl() const {
    // The path starts with a slash, as a route must, and the URL already ends with one, so the
    // first character is dropped.
    return ContentServerUrl() + std::string(kProbePath).substr(1);
}

// The settings for the reader's app: previews get them as they are, and InstallWebApp adapts them
// for the browser. They contain the bound ports, so they are complete only after both Bind calls.
nlohmann::json ContentServer::AppSettings() const {
    return {{"content_server", ContentServerUrl()},
            {"share_host", ShareHost()},
            {"account_api", AccountApiUrl()},
            {"account_site", AccountSiteUrl()},
            {"probe_url", ProbeUrl()},
            {"ca_file", CaFile().string()}};
}

// Before Start has opened the records there is no store, and the answer is an empty list.
std::vector<RecordedRow> ContentServer::Recorded(RecordKind kind) const {
    return records_ ? records_->Recorded(kind) : std::vector<RecordedRow>{};
}

}  // namespace server

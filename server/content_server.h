#pragma once
// lumora-content-server: plays the tenant's content server, rebrand share and account
// service from a content folder, over HTTPS with a certificate authority of its own, on two
// loopback hosts. The `lumora demo` command and the end-to-end tests start it in-process:
//
//   server::ContentServer content({.content_dir = "demo/tenant", .data_dir = dir});
//   content.Start();                       // binds, then serves on background threads
//   settings.content_server = content.ContentServerUrl();   // "https://127.0.0.1:P/"
//   ...                                    // ShareHost, AccountApiUrl, AccountSiteUrl, ProbeUrl
//   content.Stop();                        // also done by the destructor
//
// Hosts: the content server (API scripts, videos, bundles, pictures, probe) listens on
// `content_address`; the rebrand share and, under "/account", the account service and its
// shop pages listen on `share_address`; push streams for desktop readers (server/push/push_hub.h)
// on the content server. Port 0 picks a free port; a port another process
// listens on is an error, never shared. What it records lives in SQLite in the data folder,
// beside the generated certificates, or in the PostgreSQL database that `database` names, which
// several instances can share (sessions opened by one are valid at the others).
//
// Every request goes to the access log and every fault, with its cause, to the error log
// (server/net/request_log.h); connections are tuned for many readers at once
// (server/net/serving_limits.h) and files are streamed from disk with byte ranges
// (server/net/file_reply.h). Pages of the content folder's cloud collection are indexed at start
// (features cached in the data folder) and recognised in camera frames (server/cloud/cloud_api.h).
//
// Not for: a public server on its own; it trusts its content folder, and belongs behind a
// front proxy when readers reach it from outside (docs/deployment.md).

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/accounts/account_book.h"
#include "server/net/certificate_authority.h"
#include "server/store/record_store.h"

namespace httplib {
class Server;
}

namespace server {

class ContentApi;
class ContentFolder;
class RebrandShare;
class AccountService;
class Database;
class SessionBook;
class PushHub;
class DashboardServer;
class PagePublisher;
class RequestLog;
class CloudCollection;
class CloudApi;
class WebApp;

enum class Scheme { Https, PlainHttp };

class ContentServer {
  public:
    struct Options {
        // The tenant's content folder: read, and written only by the dashboard's publisher.
        std::filesystem::path content_dir;
        std::filesystem::path data_dir;  // certificates and the SQLite file (created)
        // "" = <data_dir>/records.sqlite; a file path; or "postgresql://..." (libpq URI).
        std::string database{};
        // "" = not written, "-" = standard error, else a file appended to.
        std::filesystem::path access_log{};
        std::filesystem::path error_log{};
        std::string content_address = "127.0.0.1";
        int content_port = 0;
        std::string share_address = "127.0.0.2";
        int share_port = 0;
        Scheme scheme = Scheme::Https;
        std::string rebrand_id = "Lumora";
        // The author's dashboard (HTTPS only; authors in <data>/authors.json); port -1 = none.
        std::string dashboard_address = "127.0.0.1";
        int dashboard_port = -1;
        // Behind a front proxy: the URLs readers reach, used in served JSON and in the app's
        // settings in place of the listening ones. "" = the listening URLs.
        std::string public_content_url{};  // e.g. "https://content.example.org/" (ends with "/")
        std::string public_share_host{};   // e.g. "https://share.example.org" (no "/" at the end)
        // The web build's folder (build/web), served to phones' browsers at "/app/" on the
        // content host; "" = no web app.
        std::filesystem::path web_app_dir{};
        // The cloud collection's index folder, which instances behind one proxy may share
        // (a folder on a shared mount); "" = <data_dir>/cloud-features/index, the instance's own.
        std::filesystem::path cloud_index{};
        // Front proxies whose X-Forwarded-For names the reader: cloud recognition's per-address
        // limit counts the address they forwarded for instead of theirs.
        std::vector<std::string> trusted_proxies{};
        // Where the reader's app programs are (lumora, lumora-make-camera-feed), which draw the
        // dashboard's page previews; "" = no previews.
        std::filesystem::path preview_programs{};
        // A certificate of the operator's own and its key (PEM), served on every host in place
        // of one from the server's own authority; both "" = the server's own. Checked at Start.
        std::filesystem::path certificate{};
        std::filesystem::path key{};
    };

    static constexpr size_t kMaxBodyBytes = 64 * 1024;  // larger bodies get 413
    static constexpr const char* kAccountPrefix = "/account";
    static constexpr const char* kProbePath = "/generate_204";

    explicit ContentServer(Options options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Checks the content folder, prepares certificates, logs and the database (migrating it),
    // binds both hosts and starts serving on background threads. Throws std::runtime_error
    // with the reason when it cannot: a missing or unreadable content folder, a port outside
    // 0..65535 or already taken, an unreachable database.
    void Start();
    // Stops serving and joins the threads; safe to call twice.
    void Stop();

    int ContentPort() const { return content_port_; }
    int SharePort() const { return share_port_; }
    // The CA certificate clients must trust; empty with Scheme::PlainHttp or a certificate of
    // the operator's own (clients then trust it as they trust any host's).
    std::filesystem::path CaFile() const { return certificates_.ca_certificate; }
    // Whether this start made the certificates or found them in the data folder.
    CertificateOrigin CertificatesOrigin() const { return certificates_origin_; }

    // Settings for the app, valid after Start: the public URLs when the options name them.
    std::string ContentServerUrl() const;  // content server root, ends with "/"
    std::string ShareHost() const;         // rebrand share web host, no trailing "/"
    std::string AccountApiUrl() const;     // account service API root, ends with "/api/"
    std::string AccountSiteUrl() const;    // account web site, no trailing "/"
    std::string ProbeUrl() const;          // answers 204 with an empty body
    std::string PushUrl() const;           // push streams and sending, ends with "/"
    // The dashboard's root ("https://127.0.0.1:P/"), "" when it does not run.
    std::string DashboardUrl() const;
    // A settings file for `lumora run` that points the app at this server: the five URLs
    // above and "ca_file".
    nlohmann::json AppSettings() const;

    // The cloud collection indexed at Start: pages, and how many had their features computed
    // (the others came from the data folder's cache).
    int CloudPages() const { return cloud_pages_.load(); }
    int CloudPagesComputed() const { return cloud_computed_; }

    // What was recorded, for tests.
    std::vector<RecordedRow> Recorded(RecordKind kind) const;

  private:
    std::unique_ptr<httplib::Server> MakeHttpServer() const;
    void Bind(httplib::Server& http, const std::string& address, int wanted, int& chosen);
    void Serve(httplib::Server& http);
    void StartDashboard();
    void InstallWebApp();
    // The cloud folder changed (a page published or removed): index it again.
    void ReloadCloud();

    Options options_;
    CertificateFiles certificates_;
    CertificateOrigin certificates_origin_ = CertificateOrigin::Reused;
    int content_port_ = 0;
    int share_port_ = 0;
    std::unique_ptr<RequestLog> log_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<RecordStore> records_;
    std::unique_ptr<SessionBook> sessions_;
    AccountBook accounts_;
    std::unique_ptr<ContentFolder> content_;
    std::unique_ptr<ContentApi> api_;
    std::unique_ptr<CloudCollection> cloud_;
    std::unique_ptr<CloudApi> cloud_api_;
    std::atomic<int> cloud_pages_ = 0;
    int cloud_computed_ = 0;
    std::unique_ptr<RebrandShare> share_;
    std::unique_ptr<AccountService> account_service_;
    std::unique_ptr<httplib::Server> content_http_;
    std::unique_ptr<httplib::Server> share_http_;
    std::unique_ptr<WebApp> web_app_;
    std::unique_ptr<PushHub> push_;
    std::unique_ptr<PagePublisher> publisher_;
    std::unique_ptr<DashboardServer> dashboard_;
    std::vector<std::thread> threads_;
};

}  // namespace server

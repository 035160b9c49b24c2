#pragma once
// The author's dashboard: what readers scanned, watched and sent, served by
// lumora-content-server on an address and port of its own, over HTTPS with the server's
// certificate, behind the same front door as the content host (server/net/
// guarded_tls_server.h) and writing to its logs. Everything but the login page needs a signed-in
// author (DashboardSessions); readers' e-mail addresses and phone numbers appear only in the leads
// table and its export, both asked for explicitly by a signed-in author.
//
//   GET  /login, POST /login, POST /logout
//   GET  /                  the overview          GET /marker?name=N   one marker's page
//   GET  /pages             checking, publishing and removing pages
//   GET  /api/overview      GET /api/marker?name=N          GET /api/leads
//   GET  /export/TABLE.csv  (TABLE: scans_per_day, top_pages, content, platforms,
//                            calls_to_action, accounts, places, recent, leads)
//   GET  /assets/FILE       the pages' scripts, styles and the charting library
//   POST /api/pages/check   a page picture's quality before it is published (dashboard_pages.cpp)
//   POST /api/pages/publish, POST /api/pages/remove, GET /api/pages/job?id=N, GET /api/pages
//                           publishing pages (server/pages/page_publisher.h), when it publishes
//   GET, POST /api/pages/record, POST /api/pages/video   a page's content (page_content.h)
// The api and export routes take from=YYYY-MM-DD, to=YYYY-MM-DD and tz=MINUTES (UTC offset).
//
// Not for: anything else the app reads: the dashboard reads what was recorded, and changes
// the content folder only through its publisher.

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "server/dashboard/dashboard_queries.h"
#include "server/dashboard/dashboard_sessions.h"
#include "server/dashboard/dashboard_tables.h"
#include "server/dashboard/live_author_book.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

class Database;
class PagePublisher;
class RequestLog;

class DashboardServer {
  public:
    struct Options {
        std::string address = "127.0.0.1";
        int port = 0;                        // 0 picks a free port
        std::filesystem::path authors_file;  // authors.json in the data folder
        std::filesystem::path certificate;   // PEM files of the content server
        std::filesystem::path key;
        RequestLog* log = nullptr;  // the content server's logs; nullptr = none
        // Where pages are published; nullptr = the dashboard does not publish (404).
        PagePublisher* publisher = nullptr;
        // The folder it publishes into, and whose marker records name the social buttons.
        std::filesystem::path content_dir{};
    };

    DashboardServer(Database& database, Options options);
    ~DashboardServer();
    DashboardServer(const DashboardServer&) = delete;
    DashboardServer& operator=(const DashboardServer&) = delete;

    // Binds and serves on a background thread; throws std::runtime_error with the reason.
    void Start();
    void Stop();
    int Port() const { return port_; }
    std::string Url() const;  // "https://ADDRESS:PORT/"

  private:
    void InstallRoutes();
    void InstallPublishingRoutes(httplib::Server& http);
    // True when the request was answered here (refused or signed out).
    bool Gate(const httplib::Request& request, httplib::Response& response);
    std::optional<DashboardSessions::Session> SessionOf(const httplib::Request& request);
    void RefuseSignedOut(const httplib::Request& request, httplib::Response& response);
    void LoginPage(const httplib::Request& request, httplib::Response& response,
                   const std::string& message, int status);
    void Login(const httplib::Request& request, httplib::Response& response);
    void Logout(const httplib::Request& request, httplib::Response& response);
    void Page(const httplib::Request& request, httplib::Response& response,
              const std::string& asset);
    void Api(const httplib::Request& request, httplib::Response& response, const std::string& what);
    void Export(const httplib::Request& request, httplib::Response& response,
                const std::string& table);
    void Asset(const httplib::Request& request, httplib::Response& response);
    ResultTable Table(const DashboardTable& table, const Period& period, const std::string& marker,
                      TableUse use) const;
    // dashboard_pages.cpp
    void CheckPage(const httplib::Request& request, httplib::Response& response);
    void PublishPage(const httplib::Request& request, httplib::Response& response);
    void RemovePage(const httplib::Request& request, httplib::Response& response);
    void PageJob(const httplib::Request& request, httplib::Response& response);
    void PublishedPageList(const httplib::Request& request, httplib::Response& response);
    void PageRecord(const httplib::Request& request, httplib::Response& response);
    void SaveRecord(const httplib::Request& request, httplib::Response& response);
    void SaveVideo(const httplib::Request& request, httplib::Response& response);
    void SaveBundle(const httplib::Request& request, httplib::Response& response);
    std::optional<std::string> FormPage(const httplib::Request& request,
                                        httplib::Response& response);
    void DrawPreview(const httplib::Request& request, httplib::Response& response);
    void PagePreview(const httplib::Request& request, httplib::Response& response);
    // The signed-in author's session when the form's token matches; else answered here.
    std::optional<DashboardSessions::Session> FormSession(const httplib::Request& request,
                                                          httplib::Response& response);

    Options options_;
    DashboardQueries queries_;
    LiveAuthorBook authors_;
    DashboardSessions sessions_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace server

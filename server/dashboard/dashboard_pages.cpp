// The dashboard's page routes: a page picture checked, published, replaced and removed.
//
//   POST /api/pages/check    multipart form: csrf, name, picture (PNG or JPEG)
//        200 {"name", "score", "features", "distant_features", "coverage", "repeated",
//             "lookalike", "warnings": [...], "feature_picture": a data: URL of a PNG of the
//             page with its features drawn}               nothing is written
//   POST /api/pages/publish  multipart form: csrf, name, picture, width (printed, in the
//                            scene units of the other pages), home ("device" or "cloud")
//        202 {"job": N}       the page replaces one of the same name, wherever it was
//   POST /api/pages/remove   form: csrf, name               202 {"job": N}
//   POST /api/pages/preview  form: csrf, name               202 {"job": N}: the reader's
//                            screen drawn by the app once it sees the page; 503 when this
//                            server cannot draw previews (the reader's app is not installed)
//   GET  /api/pages/preview?name=N  200 the last preview drawn (PNG); 404 none
//   GET  /api/pages/job?id=N 200 {"id", "page", "action", "state" (queued, running, done,
//                            failed), "progress" (0..1), "step", "error"}; 404 unknown
//   GET  /api/pages          200 {"device": [names], "cloud": [names], "previews": [names
//                            with a preview drawn], "error"}
//   GET  /api/pages/record?name=N   200 the page's marker record as stored; 404 none
//   POST /api/pages/record   form: csrf, name, record (JSON text)     200 {"saved": true}
//   POST /api/pages/video    multipart: csrf, name, video (MP4)       200 {"saved": true}
//   POST /api/pages/bundle   multipart: csrf, name, bundle (glTF binary with a model named as
//                            the page)                                 200 {"saved": true}
// A refused picture, name or value answers 400 with one plain sentence, a wrong form token
// 403; a dashboard without a publisher has none of these routes but the check (404).
#include <httplib.h>

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "devdb/device_database.h"
#include "server/dashboard/dashboard_server.h"
#include "server/net/secrets.h"
#include "server/pages/page_content.h"
#include "server/pages/page_publisher.h"
#include "server/pages/page_quality.h"
#include "server/pages/page_upload.h"
#include "server/pages/png_writer.h"

namespace server {

namespace {

// A value of a multipart or URL-encoded form.
std::string FormValue(const httplib::Request& request, const char* key) {
    if (request.has_file(key)) {
        return request.get_file_value(key).content;
    }
    return request.has_param(key) ? request.get_param_value(key) : std::string();
}

void Refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(message + "\n", "text/plain; charset=utf-8");
}

std::optional<double> PrintedWidth(const std::string& text) {
    double width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(width) ||
        width <= 0 || width > static_cast<double>(devdb::DeviceDatabaseLimits::kMaxSize)) {
        return std::nullopt;
    }
    return width;
}

std::string PngDataUrl(const cv::Mat& picture) {
    const std::string png = PngBytes(picture);
    std::string base64(4 * ((png.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                       reinterpret_cast<const unsigned char*>(png.data()),
                                       static_cast<int>(png.size()));
    base64.resize(static_cast<std::size_t>(length));
    return "data:image/png;base64," + base64;
}

void Accepted(httplib::Response& response, int job) {
    response.status = 202;
    response.set_content(nlohmann::json{{"job", job}}.dump(), "application/json");
}

// A record, video or bundle saved, or refused with `problem`.
void Saved(httplib::Response& response, const std::string& problem) {
    if (!problem.empty()) {
        Refuse(response, 400, problem);
        return;
    }
    response.set_content(nlohmann::json{{"saved", true}}.dump(), "application/json");
}

nlohmann::json JobJson(const PublishJob& job) {
    return {{"id", job.id},
            {"page", job.page},
            {"action", job.action},
            {"state", StateName(job.state)},
            {"progress", job.progress},
            {"step", job.step},
            {"error", job.error}};
}

}  // namespace

std::optional<DashboardSessions::Session> DashboardServer::FormSession(
    const httplib::Request& request, httplib::Response& response) {
    auto session = SessionOf(request);
    if (!session) {
        RefuseSignedOut(request, response);
        return std::nullopt;
    }
    if (!SameSecret(session->csrf_token, FormValue(request, "csrf"))) {
        Refuse(response, 403, "the form's token is missing or wrong");
        return std::nullopt;
    }
    return session;
}

void DashboardServer::CheckPage(const httplib::Request& request, httplib::Response& response) {
    if (!FormSession(request, response)) {
        return;
    }
    const auto upload = ReadPageUpload(FormValue(request, "name"), FormValue(request, "picture"));
    if (!upload.refusal.empty()) {
        Refuse(response, 400, upload.refusal);
        return;
    }
    const PageQuality quality = RatePage(upload.grey);
    response.set_content(
        nlohmann::json{{"name", upload.name},
                       {"score", quality.score},
                       {"features", quality.features},
                       {"distant_features", quality.distant_features},
                       {"coverage", quality.coverage},
                       {"repeated", quality.repeated},
                       {"lookalike", quality.lookalike},
                       {"warnings", quality.warnings},
                       {"feature_picture", PngDataUrl(FeaturePicture(upload.grey, quality))}}
            .dump(),
        "application/json");
}

void DashboardServer::PublishPage(const httplib::Request& request, httplib::Response& response) {
    if (!FormSession(request, response)) {
        return;
    }
    const std::string home = FormValue(request, "home");
    if (home != "device" && home != "cloud") {
        Refuse(response, 400, "choose where the page is recognised: device or cloud");
        return;
    }
    const auto width = PrintedWidth(FormValue(request, "width"));
    if (!width) {
        Refuse(response, 400, "the printed width must be a number above 0");
        return;
    }
    auto upload = ReadPageUpload(FormValue(request, "name"), FormValue(request, "picture"));
    if (!upload.refusal.empty()) {
        Refuse(response, 400, upload.refusal);
        return;
    }
    Accepted(response, options_.publisher->Publish(
                           upload.name, std::move(upload.grey), *width,
                           home == "device" ? PageHome::DeviceDatabase : PageHome::Cloud));
}

// The page a signed-in form names, or nothing (the refusal answered).
std::optional<std::string> DashboardServer::FormPage(const httplib::Request& request,
                                                     httplib::Response& response) {
    if (!FormSession(request, response)) {
        return std::nullopt;
    }
    std::string name = FormValue(request, "name");
    if (!IsPageName(name)) {
        Refuse(response, 400, "no page is called that");
        return std::nullopt;
    }
    return name;
}

void DashboardServer::RemovePage(const httplib::Request& request, httplib::Response& response) {
    if (const auto name = FormPage(request, response)) {
        Accepted(response, options_.publisher->Remove(*name));
    }
}

void DashboardServer::DrawPreview(const httplib::Request& request, httplib::Response& response) {
    const auto name = FormPage(request, response);
    if (!name) {
        return;
    }
    if (const std::string unavailable = options_.publisher->PreviewUnavailable();
        !unavailable.empty()) {
        Refuse(response, 503, unavailable);
        return;
    }
    Accepted(response, options_.publisher->Preview(*name));
}

void DashboardServer::PagePreview(const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path file =
        options_.publisher->PreviewFile(request.get_param_value("name"));
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        Refuse(response, 404, "the page has no preview yet");
        return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    response.set_header("Cache-Control", "no-store");
    response.set_content(bytes.str(), "image/png");
}

void DashboardServer::PageJob(const httplib::Request& request, httplib::Response& response) {
    int id = 0;
    const std::string text = request.get_param_value("id");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    const auto job = error == std::errc() && end == text.data() + text.size()
                         ? options_.publisher->FindJob(id)
                         : std::nullopt;
    if (!job) {
        Refuse(response, 404, "no such job");
        return;
    }
    response.set_content(JobJson(*job).dump(), "application/json");
}

void DashboardServer::PublishedPageList(const httplib::Request&, httplib::Response& response) {
    const PublishedPages pages = options_.publisher->Published();
    // The cards ask only for the previews there are.
    std::vector<std::string> previews;
    for (const auto* names : {&pages.device, &pages.cloud}) {
        for (const std::string& name : *names) {
            std::error_code missing;
            if (std::filesystem::exists(options_.publisher->PreviewFile(name), missing)) {
                previews.push_back(name);
            }
        }
    }
    response.set_content(nlohmann::json{{"device", pages.device},
                                        {"cloud", pages.cloud},
                                        {"previews", previews},
                                        {"error", pages.error}}
                             .dump(),
                         "application/json");
}

}  // namespace server

namespace server {

void DashboardServer::PageRecord(const httplib::Request& request, httplib::Response& response) {
    const auto record = ReadPageRecord(options_.content_dir, request.get_param_value("name"));
    if (!record) {
        Refuse(response, 404, "the page has no marker record");
        return;
    }
    response.set_content(record->dump(2), "application/json");
}

void DashboardServer::SaveRecord(const httplib::Request& request, httplib::Response& response) {
    if (!FormSession(request, response)) {
        return;
    }
    const std::string name = FormValue(request, "name");
    if (!ReadPageRecord(options_.content_dir, name)) {
        Refuse(response, 404, "the page has no marker record");
        return;
    }
    Saved(response, SavePageRecord(options_.content_dir, name, FormValue(request, "record")));
}

void DashboardServer::SaveVideo(const httplib::Request& request, httplib::Response& response) {
    if (!FormSession(request, response)) {
        return;
    }
    Saved(response, SavePageVideo(options_.content_dir, FormValue(request, "name"),
                                  FormValue(request, "video")));
}

void DashboardServer::SaveBundle(const httplib::Request& request, httplib::Response& response) {
    if (!FormSession(request, response)) {
        return;
    }
    Saved(response, SavePageBundle(options_.content_dir, FormValue(request, "name"),
                                   FormValue(request, "bundle")));
}

}  // namespace server

// The dashboard's page routes: a page picture checked before it is published.
//
//   POST /api/pages/check   multipart form: csrf, name, picture (PNG or JPEG)
//        200 {"name", "score", "features", "distant_features", "coverage", "repeated",
//             "lookalike", "warnings": [...]}
//        400 one plain sentence (the picture or the name refused), 403 a wrong form token
// Nothing is written: the picture is read, rated and forgotten.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "server/dashboard/dashboard_server.h"
#include "server/net/secrets.h"
#include "server/pages/page_quality.h"
#include "server/pages/page_upload.h"

namespace server {

namespace {

std::string FormValue(const httplib::Request& request, const char* key) {
    return request.has_file(key) ? request.get_file_value(key).content : std::string();
}

}  // namespace

void DashboardServer::CheckPage(const httplib::Request& request, httplib::Response& response) {
    const auto session = SessionOf(request);
    if (!session) {
        RefuseSignedOut(request, response);
        return;
    }
    if (!SameSecret(session->csrf_token, FormValue(request, "csrf"))) {
        response.status = 403;
        response.set_content("the form's token is missing or wrong\n", "text/plain; charset=utf-8");
        return;
    }
    const auto upload = ReadPageUpload(FormValue(request, "name"), FormValue(request, "picture"));
    if (!upload.refusal.empty()) {
        response.status = 400;
        response.set_content(upload.refusal + "\n", "text/plain; charset=utf-8");
        return;
    }
    const PageQuality quality = RatePage(upload.grey);
    response.set_content(nlohmann::json{{"name", upload.name},
                                        {"score", quality.score},
                                        {"features", quality.features},
                                        {"distant_features", quality.distant_features},
                                        {"coverage", quality.coverage},
                                        {"repeated", quality.repeated},
                                        {"lookalike", quality.lookalike},
                                        {"warnings", quality.warnings}}
                             .dump(),
                         "application/json");
}

}  // namespace server

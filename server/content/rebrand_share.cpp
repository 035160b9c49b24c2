/*
 * Answers GET requests under "/Shared/Rebrand/" from a fixed table that maps the last part of the
 * path to a file in the content folder. Install registers one route, and Serve checks its two
 * captures against the tenant and the table before it touches the folder. The requested name is
 * only a lookup key and never becomes part of a file path. JSON entries are read as documents
 * through ContentFolder; the others are located on disk and sent with the content type from the
 * table.
 */
#include "server/content/rebrand_share.h"

#include <map>

#include "server/net/file_reply.h"
#include "server/net/request_values.h"

namespace server {

namespace {

// The pointers refer to string literals in the table, so copying an entry copies no text.
struct ShareFile {
    const char* folder;
    const char* name;
    const char* content_type;
    bool is_json;  // JSON documents get their placeholders expanded
};

const std::map<std::string, ShareFile>& ShareFiles() {
    // Built on the first call, which C++ guards against concurrent callers, and only read
    // afterwards, so requests need no lock. The ".php" keys are just names: "getMainMenu.php"
    // answers with menus/main_menu.json.
    static const std::map<std::string, ShareFile> kFiles = {
        {"getTimeStamp.php", {"share", "timestamp.txt", "text/plain", false}},
        {"KorvexDeviceData.dat",
         {"share", "KorvexDeviceData.dat", "application/octet-stream", false}},
        {"KorvexDeviceData.xml", {"share", "KorvexDeviceData.xml", "application/xml", false}},
        {"getMainMenu.php", {"menus", "main_menu.json", "application/json", true}},
        {"getSideMenu.php", {"menus", "side_menu.json", "application/json", true}},
        {"Getting-Started.php", {"share/pages", "Getting-Started.html", "text/html", false}},
        {"Privacy-Policy.php", {"share/pages", "Privacy-Policy.html", "text/html", false}},
        {"Update-Android.php", {"share/pages", "Update-Android.html", "text/html", false}},
        {"Update-iOS.php", {"share/pages", "Update-iOS.html", "text/html", false}},
    };
    return kFiles;
}

}  // namespace

// Only a reference to the folder is kept, so it must outlive this object.
RebrandShare::RebrandShare(const ContentFolder& content, std::string rebrand_id)
    : content_(content), rebrand_id_(std::move(rebrand_id)) {}

void RebrandShare::Install(httplib::Server& http) {
    // Neither capture can contain a slash, so deeper paths do not match. The handler keeps this
    // pointer, so the object must live as long as the server answers.
    http.Get(R"(/Shared/Rebrand/([^/]+)/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 Serve(request, response);
             });
}

void RebrandShare::Serve(const httplib::Request& request, httplib::Response& response) {
    const std::string tenant = request.matches[1];
    const std::string file = request.matches[2];
    const auto found = ShareFiles().find(file);
    // A wrong tenant and an unknown name get the same reply; "not published" below means the name
    // is known but its file could not be had.
    if (tenant != rebrand_id_ || found == ShareFiles().end()) {
        ReplyBadRequest(response, 404, "not found");
        return;
    }
    const ShareFile& entry = found->second;
    if (entry.is_json) {
        const auto document = content_.ReadJson(entry.folder, entry.name);
        if (!document) {
            ReplyBadRequest(response, 404, "not published");
            return;
        }
        ReplyJson(response, *document);
        return;
    }
    const auto path = content_.Locate(entry.folder, entry.name);
    if (!path) {
        ReplyBadRequest(response, 404, "not published");
        return;
    }
    ReplyWithFile(request, response, *path, entry.content_type);
}

}  // namespace server

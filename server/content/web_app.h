#pragma once
// The reader's app for a phone's browser, served at "/app/" on the content host from the
// folder the web build wrote (index.html, lumora-page.js, lumora.js, lumora.wasm, lumora.data,
// lumora.worker.js, manifest.webmanifest, icon.svg):
// - "/app/" is the page with the tenant's settings built in (the server's own addresses, as
//   the desktop app's settings file has them) and the hashed names of the module's files; it
//   is never cached, so a new build reaches readers at their next visit;
// - "/app/lumora.<hash>.<ext>" are the module's files under a name that changes with their
//   bytes, cached for a year, gzipped once at Load for every browser that accepts it (a phone
//   on a mobile network fetches a third of the bytes); any other name is 404;
// - every reply carries the isolation headers the module's threads need
//   (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy: require-corp).
// AllowAppOrigin lets the page read another host's replies (the rebrand share, the account
// service): those replies name the app's origin, and no other, as one allowed to read them.
//
// Not for: the dashboard, or any file outside the folder. The folder is read once, at Load.

#include <httplib.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace server {

class WebApp {
  public:
    // Reads the folder; throws std::runtime_error naming a missing file.
    static WebApp Load(const std::filesystem::path& folder, nlohmann::json settings);

    void Install(httplib::Server& http) const;
    // The name the page loads `file` by ("lumora.wasm" -> "lumora.1f2e3d4c5b6a7988.wasm").
    std::string HashedName(const std::string& file) const;

  private:
    struct File {
        std::string bytes;
        std::string content_type;
        std::string gzipped{};  // module files only
    };
    void ServePage(httplib::Response& response) const;

    std::string page_;                          // index.html with the settings built in
    std::map<std::string, File> plain_;         // by name: the page's own small files
    std::map<std::string, File> hashed_;        // by hashed name: the module's files
    std::map<std::string, std::string> names_;  // file name -> hashed name
};

// Replies of `http` to a request from `app_origin` ("https://host:port") say it may read them.
void AllowAppOrigin(httplib::Server& http, std::string app_origin);

}  // namespace server

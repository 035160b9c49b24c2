/*
 * Serves the browser app from memory. Load reads the folder once, gives each module file a name
 * containing its hash, gzips it, and writes the settings and those names into index.html. Install
 * then registers handlers that only read the finished maps and the page, so requests share them
 * without a lock. AllowAppOrigin is separate: it makes another server answer cross-origin requests
 * from the page's origin.
 */
#include "server/content/web_app.h"

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "server/net/secrets.h"

namespace server {
namespace {

// These get hashed names and a gzipped copy. Load reads every file listed here and in kPageFiles,
// and one that cannot be opened stops it.
constexpr const char* kModuleFiles[] = {"lumora.js", "lumora.wasm", "lumora.data",
                                        "lumora.worker.js"};
constexpr const char* kPageFiles[] = {"lumora-page.js", "manifest.webmanifest", "icon.svg"};
// Load replaces everything from this marker through kPageMarkerEnd, markers included, with the
// built-in JSON.
constexpr const char* kPageMarker = "/*LUMORA_PAGE*/";
constexpr const char* kPageMarkerEnd = "/*END*/";
// Sixteen hex digits are the first 64 bits of the SHA-256.
constexpr std::size_t kHashDigits = 16;

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("the web app's " + file.string() +
                                 " is missing: build it with "
                                 "cmake --preset web && cmake --build --preset web");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string ContentTypeOf(const std::string& name) {
    const std::string ext = std::filesystem::path(name).extension().string();
    // The module's scripts go out gzipped by us, once: a JavaScript type the HTTP library
    // does not compress again on every request.
    if (ext == ".js" && name.rfind("lumora.", 0) == 0)
        return "application/x-javascript";
    // "lumora-page.js" ends up here: it has a hyphen where the test above wants a dot.
    if (ext == ".js")
        return "text/javascript";
    if (ext == ".wasm")
        return "application/wasm";
    if (ext == ".webmanifest")
        return "application/manifest+json";
    if (ext == ".svg")
        return "image/svg+xml";
    if (ext == ".html")
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// What the module's threads need, and what keeps the page's files the page's.
void IsolationHeaders(httplib::Response& response) {
    // The opener and embedder headers together make the page cross-origin isolated, which browsers
    // require before they allow the shared memory that threads use.
    response.set_header("Cross-Origin-Opener-Policy", "same-origin");
    response.set_header("Cross-Origin-Embedder-Policy", "require-corp");
    response.set_header("Cross-Origin-Resource-Policy", "same-origin");
    response.set_header("X-Content-Type-Options", "nosniff");
}

// Compresses everything in one deflate call, which is enough because the output buffer is sized
// for the worst case beforehand.
std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    // 15 is the largest window (32 KB); adding 16 asks zlib for a gzip header and trailer instead
    // of its own format, to match "Content-Encoding: gzip".
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("cannot start gzip");
    // deflateBound depends on the parameters set by deflateInit2, so it has to come after it.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the buffer from the upper bound to the bytes written. The result is tested only after
    // deflateEnd, so the zlib state is freed even when this throws.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("cannot gzip the web app's files");
    return out;
}

bool AcceptsGzip(const httplib::Request& request) {
    return request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// A JSON text safe inside a <script> element: no "</script>" can end it early.
std::string ScriptSafeJson(const nlohmann::json& value) {
    std::string text = value.dump();
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

}  // namespace

// The module files are handled first because the page built at the end contains their hashed
// names.
WebApp WebApp::Load(const std::filesystem::path& folder, nlohmann::json settings) {
    WebApp app;
    for (const char* name : kModuleFiles) {
        File file{ReadWhole(folder / name), ContentTypeOf(name)};
        file.gzipped = Gzip(file.bytes);
        const std::filesystem::path path(name);
        // The stem ends at the first dot, not the last, so the hash goes right after it:
        // "lumora.worker.js" splits into "lumora" and ".worker.js" and becomes "lumora.<16
        // digits>.worker.js".
        const std::string stem =
            path.filename().string().substr(0, path.filename().string().find('.'));
        const std::string rest = path.filename().string().substr(stem.size());
        const std::string hashed = stem + "." + Sha256Hex(file.bytes).substr(0, kHashDigits) + rest;
        app.names_[name] = hashed;
        // The file is moved away here, so its hash has to be taken before this line.
        app.hashed_[hashed] = std::move(file);
    }
    for (const char* name : kPageFiles)
        app.plain_[name] = File{ReadWhole(folder / name), ContentTypeOf(name)};

    std::string page = ReadWhole(folder / "index.html");
    const std::size_t begin = page.find(kPageMarker);
    const std::size_t end = page.find(kPageMarkerEnd, begin == std::string::npos ? 0 : begin);
    if (begin == std::string::npos || end == std::string::npos)
        throw std::runtime_error("the web app's index.html has no place for its settings");
    const nlohmann::json built_in = {{"settings", std::move(settings)}, {"files", app.names_}};
    // The length covers both markers: with begin at 100 and end at 130, 130 + 7 - 100 = 37
    // characters are replaced.
    page.replace(begin, end + std::string(kPageMarkerEnd).size() - begin, ScriptSafeJson(built_in));
    app.page_ = std::move(page);
    return app;
}

// An unknown file gives an empty string.
std::string WebApp::HashedName(const std::string& file) const {
    const auto found = names_.find(file);
    return found == names_.end() ? "" : found->second;
}

void WebApp::ServePage(httplib::Response& response) const {
    IsolationHeaders(response);
    // A browser may keep the page but must ask again before using it. A stale page would request
    // hashed names that are 404 after a new build.
    response.set_header("Cache-Control", "no-cache");
    response.set_content(page_, "text/html; charset=utf-8");
}

// The handlers keep this pointer, so the WebApp must neither move nor be destroyed while the
// server is answering.
void WebApp::Install(httplib::Server& http) const {
    // Without the slash at the end, the page's relative addresses would resolve against "/"
    // instead of "/app/".
    http.Get("/app", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/app/", 301);
    });
    http.Get("/app/",
             [this](const httplib::Request&, httplib::Response& response) { ServePage(response); });
    http.Get("/app/index.html",
             [this](const httplib::Request&, httplib::Response& response) { ServePage(response); });
    // This pattern also matches "index.html", which is in neither map. The library tries routes in
    // the order they were registered, so the exact route above must stay first.
    http.Get(R"(/app/([A-Za-z0-9_.-]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 const std::string name = request.matches[1];
                 IsolationHeaders(response);
                 if (const auto found = hashed_.find(name); found != hashed_.end()) {
                     const File& file = found->second;
                     // A year is fine because changed bytes get a new name, so what is stored
                     // under this one never goes stale.
                     response.set_header("Cache-Control", "public, max-age=31536000, immutable");
                     // One address has two bodies, gzipped and plain, and a shared cache must keep
                     // them apart.
                     response.set_header("Vary", "Accept-Encoding");
                     if (AcceptsGzip(request)) {
                         response.set_header("Content-Encoding", "gzip");
                         response.set_content(file.gzipped, file.content_type);
                     } else {
                         response.set_content(file.bytes, file.content_type);
                     }
                 } else if (const auto small = plain_.find(name); small != plain_.end()) {
                     response.set_header("Cache-Control", "no-cache");
                     response.set_content(small->second.bytes, small->second.content_type);
                 } else {
                     response.status = 404;
                     response.set_content("not found", "text/plain");
                 }
             });
}

void AllowAppOrigin(httplib::Server& http, std::string app_origin) {
    // A request with headers of its own (the database's cache validators) is asked about first.
    http.Options(
        ".*", [origin = app_origin](const httplib::Request& request, httplib::Response& response) {
            // Another origin, or none, is refused before any permission header is set.
            if (request.get_header_value("Origin") != origin) {
                response.status = 403;
                return;
            }
            // The allowed origin itself is not set here: the post-routing handler below adds it to
            // this reply too.
            response.status = 204;
            response.set_header("Access-Control-Allow-Methods", "GET, POST");
            response.set_header("Access-Control-Allow-Headers",
                                request.get_header_value("Access-Control-Request-Headers"));
            response.set_header("Access-Control-Max-Age", "600");
        });
    // The library holds one post-routing handler per server, so setting another on this server
    // would replace this one. The origin may be moved in here because the handler above took its
    // own copy.
    http.set_post_routing_handler([origin = std::move(app_origin)](const httplib::Request& request,
                                                                   httplib::Response& response) {
        // Set for every request, matching or not, because the reply differs by origin and a cache
        // must not hand one origin's reply to another.
        response.set_header("Vary", "Origin");
        if (request.get_header_value("Origin") == origin)
            response.set_header("Access-Control-Allow-Origin", origin);
    });
}

}  // namespace server

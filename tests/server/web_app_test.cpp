// The web app's files as the content server serves them, and who may read the share host's
// replies from a page: a plain HTTP server on loopback with only these routes.

#include "server/content/web_app.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/tls_test_server.h"

namespace {

// An origin is scheme, host and port, with no path and no slash at the end.
constexpr const char* kOrigin = "https://content.example:8443";

// Runs the given server on a thread of its own for as long as this object lives. It holds only a
// reference, so the httplib::Server must be declared first and outlive it, and the tests add their
// routes before making it, because requests are answered from that thread.
class LoopbackServer {
  public:
    explicit LoopbackServer(httplib::Server& http) : http_(http) {
        // Binding here, before the thread starts, means the port is known as soon as the
        // constructor returns.
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        // Without this wait a short test could call stop() before the server runs, where it has no
        // effect, and the join in the destructor would then hang.
        while (!http_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        http_.stop();
        thread_.join();
    }
    httplib::Client Client() const { return httplib::Client("127.0.0.1", port_); }

  private:
    httplib::Server& http_;
    int port_ = 0;
    std::thread thread_;
};

// Replaces a file that is already there. The temporary stream closes at the end of the statement,
// so the bytes can be read back once this returns.
void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A web build's folder with small stand-ins for the module's files.
void WriteWebBuild(const std::filesystem::path& folder) {
    // The two markers enclose the default {} that loading replaces with the page's settings.
    Write(folder / "index.html",
          "<script>window.lumoraPage = /*LUMORA_PAGE*/ {} /*END*/;</script>");
    // Each file holds its own name, so a reply's body shows which file was served.
    for (const char* name : {"lumora.js", "lumora.wasm", "lumora.data", "lumora.worker.js",
                             "lumora-page.js", "manifest.webmanifest", "icon.svg"})
        Write(folder / name, std::string("bytes of ") + name);
}

TEST(WebAppTest, ServesThePageWithItsSettingsAndTheModuleUnderHashedNamesOnly) {
    test_support::TempDir dir;
    WriteWebBuild(dir.Path());
    // A value that closes the script element must not end the page's script early.
    const server::WebApp app = server::WebApp::Load(
        dir.Path(), {{"content_server", "https://content.example/"}, {"x", "</script><b>"}});
    httplib::Server http;
    app.Install(http);
    LoopbackServer running(http);
    auto client = running.Client();

    const auto page = client.Get("/app/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(page->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
    EXPECT_NE(page->body.find("\"content_server\":\"https://content.example/\""),
              std::string::npos);
    EXPECT_EQ(page->body.find("</script><b>"), std::string::npos);
    EXPECT_NE(page->body.find("\\u003c/script>\\u003cb>"), std::string::npos);

    const std::string hashed = app.HashedName("lumora.wasm");
    EXPECT_EQ(page->body.find("/*LUMORA_PAGE*/"), std::string::npos);
    EXPECT_NE(page->body.find(hashed), std::string::npos);
    const auto wasm = client.Get("/app/" + hashed);
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->status, 200);
    EXPECT_EQ(wasm->body, "bytes of lumora.wasm");
    EXPECT_FALSE(wasm->has_header("Content-Encoding"));
    // The client offers br as well, yet gzip is the answer expected.
    const auto packed = client.Get("/app/" + hashed, {{"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(packed->body, "bytes of lumora.wasm");  // unpacked by the client
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    // 31536000 seconds is 365 days. A browser may keep the module that long without asking because
    // new bytes come under a new name, while the page, whose address is fixed, is marked no-cache
    // and so leads to the current names.
    EXPECT_EQ(wasm->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    // The plain name must not answer, or a cached module of one build could end up in the page of
    // another.
    EXPECT_EQ(client.Get("/app/lumora.wasm")->status, 404);
    EXPECT_EQ(client.Get("/app/../index.html")->status, 404);
    // The manifest, unlike the module, is served under its plain name.
    EXPECT_EQ(client.Get("/app/manifest.webmanifest")->status, 200);

    // Other bytes, another name: a phone never mixes two builds.
    Write(dir.Path() / "lumora.wasm", "other bytes");
    EXPECT_NE(server::WebApp::Load(dir.Path(), {}).HashedName("lumora.wasm"), hashed);
}

// Starts from a full build and takes one file away, so that file is the only reason for Load to
// fail.
TEST(WebAppTest, AMissingFileOfTheBuildIsNamed) {
    test_support::TempDir dir;
    WriteWebBuild(dir.Path());
    std::filesystem::remove(dir.Path() / "lumora.data");
    try {
        server::WebApp::Load(dir.Path(), {});
        // FAIL records the failure and returns; it does not throw, so the catch below cannot
        // swallow it.
        FAIL() << "loaded a build without lumora.data";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("lumora.data"), std::string::npos);
    }
}

TEST(WebAppTest, OnlyTheAppsOriginMayReadTheShareHostsReplies) {
    httplib::Server http;
    http.Get("/menu", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server::AllowAppOrigin(http, kOrigin);
    LoopbackServer running(http);
    auto client = running.Client();

    const auto from_app = client.Get("/menu", {{"Origin", kOrigin}});
    ASSERT_TRUE(from_app);
    EXPECT_EQ(from_app->get_header_value("Access-Control-Allow-Origin"), kOrigin);
    const auto from_elsewhere = client.Get("/menu", {{"Origin", "https://elsewhere.example"}});
    ASSERT_TRUE(from_elsewhere);
    // The request itself still gets a reply. Without this header a browser keeps that reply from
    // the page that asked.
    EXPECT_FALSE(from_elsewhere->has_header("Access-Control-Allow-Origin"));

    // This is the preflight a browser sends before a cross-origin request with a header such as
    // If-Modified-Since. The reply has to name that header, or the browser never sends the real
    // request.
    const auto asked = client.Options(
        "/menu", {{"Origin", kOrigin}, {"Access-Control-Request-Headers", "if-modified-since"}});
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 204);
    EXPECT_EQ(asked->get_header_value("Access-Control-Allow-Headers"), "if-modified-since");
    EXPECT_EQ(client.Options("/menu", {{"Origin", "https://elsewhere.example"}})->status, 403);
}

}  // namespace

/*
 * Builds model bundles in memory and runs a started scanner world around each test. Models become
 * GLB bytes that a test can serve from the simulated web, and a download then hands what arrives
 * either to a list of names or to the 3D view. Statics and the random source are process-wide, so
 * the constructor sets them before the world starts and the destructor puts them back.
 */
#include "tests/content3d/content3d_fixture.h"

#include "app/app_statics.h"
#include "content3d/gltf_writer.h"
#include "content3d/mesh_shapes.h"
#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/ui/text.h"

namespace content3d_test {

content3d::ModelNode Model(std::string name, bool with_btn1) {
    content3d::ModelNode root;
    root.name = std::move(name);
    root.mesh = content3d::MakeBox({1.0f, 2.0f, 1.0f});
    if (with_btn1) {
        content3d::ModelNode button;
        button.name = "btn1";
        button.translation = {0.0f, 1.5f, 0.0f};
        button.mesh = content3d::MakeSphere(0.25f, 8, 4);
        root.children.push_back(std::move(button));
    }
    return root;
}

std::string BundleBody(const std::vector<content3d::ModelNode>& models) {
    const std::vector<std::uint8_t> bytes = content3d::EncodeGlb(models);
    return std::string(bytes.begin(), bytes.end());
}

// The `world` member is already constructed when this body runs but not yet started, so Start
// meets fresh statics and the fixed 0.5, the value behind "t=0.5" in the expected URLs.
Content3dTest::Content3dTest() {
    app::ResetAppStatics();
    core::SetRandomSource([] { return 0.5; });
    world.Start();
}

// Members are destroyed after this body, so `world` still exists while the statics are reset.
Content3dTest::~Content3dTest() {
    core::ResetRandomSource();
    app::ResetAppStatics();
}

std::filesystem::path Content3dTest::CacheFolder() const {
    return world.data.Path() / "ARAssets";
}

void Content3dTest::Download(const std::string& url, const std::string& name,
                             const std::string& marker) {
    // The callback captures `this`, so the fixture must outlive the download.
    downloader().DownloadAssets(
        url, name, [this](engine::GameObject& model) { delivered.push_back(model.name()); },
        marker);
}

void Content3dTest::DownloadTo3DView(const std::string& url, const std::string& name) {
    // Captured by value, the reference gives the callback its own handle on the view instead of
    // one borrowed from the fixture.
    engine::Ref<Object3DHandler> view(handler());
    downloader().DownloadAssets(
        url, name, [view](engine::GameObject& model) { view->OnDownload(model); }, name);
}

std::vector<std::string> Content3dTest::RequestsContaining(const std::string& url_part) {
    std::vector<std::string> urls;
    for (const auto& request : world.web().Requests()) {
        if (request.url.find(url_part) != std::string::npos)
            urls.push_back(request.url);
    }
    return urls;
}

std::string Content3dTest::UsageReport(const std::string& marker) const {
    return Constant::BASE_URL + "AppAPIV6.17/registerUser.php?Model=" + marker +
           "&unique_id=sim-device-0001&rebrand_id=Lumora&type=markerless&os=Android"
           "&version=2.5&lat=0&long=0&t=0.5";
}

const std::string& Content3dTest::Text(const std::string& alias) {
    return world.Object(alias).GetComponent<engine::ui::Text>()->text();
}

}  // namespace content3d_test

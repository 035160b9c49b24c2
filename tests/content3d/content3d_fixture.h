#pragma once
// The scanner scene on the virtual clock with what the 3D view needs around it: bundle files
// of a known shape, and fixed random numbers so request URLs compare byte for byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content3d/asset_downloader.h"
#include "content3d/object3d_handler.h"
#include "engine/animator.h"
#include "formats/model_node.h"
#include "scanner/app_manager.h"
#include "tests/support/world.h"

namespace content3d_test {

// A model `name` with a box part, and a "btn1" part when asked for.
content3d::ModelNode Model(std::string name, bool with_btn1 = true);
// The bytes of a bundle file holding the given models.
std::string BundleBody(const std::vector<content3d::ModelNode>& models);

class Content3dTest : public ::testing::Test {
  protected:
    Content3dTest();
    ~Content3dTest() override;

    AssetDownloader& downloader() { return *AssetDownloader::Instance; }
    Object3DHandler& handler() { return *Object3DHandler::Instance; }
    AppManager& app() { return *AppManager::Instance; }
    std::filesystem::path CacheFolder() const;

    // Starts a download whose models are only collected.
    void Download(const std::string& url, const std::string& name,
                  const std::string& marker = "marker");
    // Starts a download handed to the 3D view.
    void DownloadTo3DView(const std::string& url, const std::string& name);
    // Requests sent to `url_part` (anywhere in the URL).
    std::vector<std::string> RequestsContaining(const std::string& url_part);
    std::string UsageReport(const std::string& marker) const;
    const std::string& Text(const std::string& alias);

    test_support::World world;
    std::vector<std::string> delivered;  // names of the models handed over, in order
};

}  // namespace content3d_test

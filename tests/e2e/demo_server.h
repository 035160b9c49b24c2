#pragma once
// Shared by the end-to-end tests: the demo folder of the source tree and the app settings
// that point at a running content server.

#include <filesystem>

#include "platform/settings.h"
#include "server/content_server.h"

namespace app {

inline std::filesystem::path DemoFolder() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "demo";
}

inline platform::Settings SettingsFor(const server::ContentServer& content) {
    platform::Settings settings = platform::Settings::Defaults();
    settings.content_server = content.ContentServerUrl();
    settings.share_host = content.ShareHost();
    settings.account_api = content.AccountApiUrl();
    settings.account_site = content.AccountSiteUrl();
    settings.probe_url = content.ProbeUrl();
    settings.ca_file = content.CaFile().string();
    return settings;
}

}  // namespace app

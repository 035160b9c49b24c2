#pragma once
// Shared by the end-to-end tests: the demo folder of the source tree, and the demo tenant's
// content server started over TLS on a free port with a data folder of its own. (The settings
// that point at a running content server: app::SettingsFor in app/commands.h.)

#include <filesystem>

#include "app/commands.h"
#include "server/content_server.h"
#include "tests/support/tls_test_server.h"

namespace app {

inline std::filesystem::path DemoFolder() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "demo";
}

// Serving from construction; it stops, and its records folder goes, when it goes.
struct DemoServer {
    DemoServer() { content.Start(); }

    test_support::TempDir data;
    server::ContentServer content{
        {.content_dir = DemoFolder() / "tenant", .data_dir = data.Path()}};
};

}  // namespace app

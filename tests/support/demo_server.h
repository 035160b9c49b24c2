#pragma once
// Shared by the end-to-end tests: the demo folder of the source tree. (The settings that
// point at a running content server: app::SettingsFor in app/commands.h.)

#include <filesystem>

#include "app/commands.h"

namespace app {

inline std::filesystem::path DemoFolder() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "demo";
}

}  // namespace app

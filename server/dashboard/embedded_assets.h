#pragma once
// The dashboard's pages, scripts, styles and charting library, compiled into the server so it
// serves them offline from any install (generated at build time from server/dashboard/web).

#include <cstddef>
#include <span>
#include <string_view>

namespace server {

struct EmbeddedAsset {
    std::string_view name;  // file name, e.g. "overview.html", "chart.umd.js"
    std::string_view content_type;
    std::string_view bytes;
};

std::span<const EmbeddedAsset> DashboardAssets();
// The asset of that name, or nullptr.
const EmbeddedAsset* FindDashboardAsset(std::string_view name);

}  // namespace server

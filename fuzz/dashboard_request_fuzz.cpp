// libFuzzer target: what the dashboard reads from a browser's request line and headers: the
// period (from, to, tz, one per input line) and the Cookie header (the fourth line).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/dashboard/dashboard_queries.h"
#include "server/dashboard/dashboard_sessions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines(4);
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size() && at <= text.size(); ++i) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines[i] = std::string(text.substr(at, end - at));
        at = end + 1;
    }
    static const auto now = std::chrono::system_clock::time_point(std::chrono::hours(480000));
    if (auto period = server::Period::Parse(lines[0], lines[1], lines[2], now)) {
        (void)period->FirstBucket();
        (void)period->EndBucket();
    }
    (void)server::CookieValue(lines[3], "lumora_dashboard");
    (void)server::CookieValue(lines[3], "lumora_dashboard_login");
    return 0;
}

/*
 * Builds the report URL from the device and the last known location, then sends it as a coroutine
 * that waits for the reply and ignores the outcome.
 */
#include "video/video_usage_report.h"

#include "core/web_conventions.h"
#include "device/location_handler.h"
#include "platform/device.h"
#include "platform/web.h"

namespace video {

std::string VideoUsageReportUrl(const engine::Component& reporter, std::string_view marker) {
    const auto& device = reporter.Service<platform::Device>();
    float latitude = 0;
    float longitude = 0;
    if (auto* location = LocationHandler::Instance.TryGet()) {
        latitude = location->latitude;
        longitude = location->longitude;
    }
    return core::UsageReportUrl(core::UsageForm::Video, marker, device.UniqueId(),
                                device.IsAndroid(), device.AppVersion(), latitude, longitude);
}

// The marker is taken by value because the coroutine can outlive the caller's string; the reporter
// is a plain pointer and must still exist when used.
engine::Routine SendVideoUsageReport(const engine::Component* reporter, std::string marker) {
    auto request = reporter->Service<platform::Web>().Get(VideoUsageReportUrl(*reporter, marker));
    co_await request;
    (void)core::ReplyFailed(request);
}

}  // namespace video

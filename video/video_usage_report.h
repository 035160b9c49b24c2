#pragma once
// The usage report both video controllers send when a video is shown: one GET to the
// usage-tracking endpoint in its video form, with the device, the app version and the last
// known location (0, 0 without a location provider). Failures are logged only; the body is
// not read and the report never affects playback.

#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/routine.h"

namespace video {

// The report's URL for `marker`, as `reporter` (a video controller) sees the device.
std::string VideoUsageReportUrl(const engine::Component& reporter, std::string_view marker);

// Sends it; start it on the reporting controller (StartCoroutine).
engine::Routine SendVideoUsageReport(const engine::Component* reporter, std::string marker);

}  // namespace video
